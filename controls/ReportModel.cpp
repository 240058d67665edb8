/*
 * Stores rows of cells in CBlockRows and serves them to views through table model roles, with each
 * edit method emitting the change signal a view needs. A key map points at row nodes so FindRow
 * avoids a scan, and SetRowKey, RemoveRow and Clear keep that map and each row's own key field in
 * step. The last sort's column and order are remembered: edits to that column set m_sortBroken,
 * KeepSorted then sorts again, and InsertRowInOrder binary-searches the sorted list for a new
 * row's place. sort reorders the existing nodes, so the key map's pointers keep pointing at their
 * rows.
 */
#include "controls/ReportModel.h"

#include <QFont>
#include <algorithm>
#include <numeric>

CReportModel::CReportModel(QObject* parent) : QAbstractTableModel(parent) {}

void CReportModel::SetColumns(const QVector<Column>& columns) {
    beginResetModel();
    m_columns = columns;
    // Existing rows are padded or trimmed to the new column count, so each row holds one cell per
    // column, which Text, CellAt and data rely on.
    m_rows.ForEach([this](int, Row& row) { row.cells.resize(m_columns.size()); });
    endResetModel();
}

void CReportModel::SetColumnTitle(int column, const QString& title) {
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].title = title;
    // Only the header is announced because no cell changes.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Missing texts or sort values leave a cell empty or unset, and entries beyond the row's cell
// count are ignored.
void CReportModel::FillCells(Row& row, const QStringList& texts, const QVector<QVariant>& sortValues) {
    for (int i = 0; i < row.cells.size(); ++i) {
        row.cells[i].text = i < texts.size() ? texts[i] : QString();
        row.cells[i].sortValue = i < sortValues.size() ? sortValues[i] : QVariant();
    }
}

CReportModel::Row CReportModel::MakeRow(const QStringList& texts, const QVector<QVariant>& sortValues) const {
    Row row;
    row.cells.resize(m_columns.size());
    FillCells(row, texts, sortValues);
    return row;
}

void CReportModel::SetRowContent(int row, const QStringList& texts, const QVector<QVariant>& sortValues) {
    Row* target = RowAt(row);
    if (!target) return;
    if (m_sortColumn >= 0) {
        // The sort column's cell is compared before and after, so new content that leaves the sort
        // key alone does not mark the sort broken.
        const Cell before = target->cells[m_sortColumn];
        FillCells(*target, texts, sortValues);
        const Cell& after = target->cells[m_sortColumn];
        if (before.text != after.text || before.sortValue != after.sortValue) m_sortBroken = true;
        // The row is not moved here; it waits for KeepSorted.
        EmitRowChanged(row);
        return;
    }
    FillCells(*target, texts, sortValues);
    EmitRowChanged(row);
}

int CReportModel::AppendRow(const QStringList& texts) {
    // On an empty list RowCount() - 1 is -1, which inserts at the top.
    return InsertRowAfter(RowCount() - 1, texts);
}

int CReportModel::InsertRowAfter(int after, const QStringList& texts, const QVector<QVariant>& sortValues) {
    // Clamping accepts any `after`: anything below -1 inserts at the top and anything past the end
    // appends. Example: with 5 rows, `after` 9 gives 10, which is clamped to 5.
    const int at = std::clamp(after + 1, 0, RowCount());
    Row row = MakeRow(texts, sortValues);
    beginInsertRows({}, at, at);
    m_rows.Insert(at, std::move(row));
    endInsertRows();
    return at;
}

int CReportModel::InsertRowInOrder(int after, const QStringList& texts, const QVector<QVariant>& sortValues) {
    if (m_sortColumn < 0) return InsertRowAfter(after, texts, sortValues);
    // A broken sort is redone first because the binary search below needs the list in order.
    KeepSorted();
    Cell cell;
    cell.text = m_sortColumn < texts.size() ? texts[m_sortColumn] : QString();
    cell.sortValue = m_sortColumn < sortValues.size() ? sortValues[m_sortColumn] : QVariant();
    // After every row it does not go before: equal rows keep their arrival order.
    int low = 0;
    int high = RowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (SortsBefore(cell, RowAt(middle)->cells[m_sortColumn]))
            high = middle;
        else
            low = middle + 1;
    }
    // low is the first row the new one goes before. Example: ascending values 1, 3, 3, 5 and a new
    // 3: middle 2 (value 3) does not follow it, so low becomes 3; middle 3 (value 5) does, so the
    // row lands at index 3, after both existing 3s.
    return InsertRowAfter(low - 1, texts, sortValues);
}

void CReportModel::KeepSorted() {
    // sort clears m_sortBroken, so a second call with nothing changed does nothing.
    if (m_sortBroken && m_sortColumn >= 0) sort(m_sortColumn, m_sortOrder);
}

void CReportModel::NoteChangedCell(int column) {
    // A change to a cell of the sort column only marks the list as possibly out of order; nothing
    // moves until KeepSorted.
    if (column == m_sortColumn) m_sortBroken = true;
}

void CReportModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows({}, row, row);
    // The key entry is dropped together with the row, so the map keeps no pointer to the removed
    // node.
    if (const quintptr key = RowAt(row)->key) m_keys.erase(key);
    m_rows.Remove(row);
    endRemoveRows();
}

void CReportModel::Clear() {
    // An already empty model sends no reset.
    if (RowCount() == 0) return;
    beginResetModel();
    m_rows.Clear();
    m_keys.clear();
    // An empty list is in order, so a pending resort is dropped.
    m_sortBroken = false;
    endResetModel();
}

void CReportModel::SetRowKey(int row, quintptr key) {
    Rows::Node* target = m_rows.NodeAt(row);
    // An unknown row, or a key the row already has, changes nothing.
    if (!target || target->value.key == key) return;
    if (target->value.key) m_keys.erase(target->value.key);
    if (key) {
        // A key marks one row: a row that had it before loses it.
        auto [it, inserted] = m_keys.try_emplace(key, target);
        // When another row held the key, that row's key field is cleared and the map entry is
        // pointed at this row. Example: key K is on row 3 and SetRowKey(7, K) runs; row 3's key
        // becomes 0 and FindRow(K) gives 7.
        if (!inserted) {
            it->second->value.key = 0;
            it->second = target;
        }
    }
    target->value.key = key;
}

quintptr CReportModel::RowKey(int row) const {
    const Row* target = RowAt(row);
    return target ? target->key : 0;
}

int CReportModel::FindRow(quintptr key) const {
    // Key 0 means no key and never matches, even though many rows carry it.
    if (!key) return -1;
    auto it = m_keys.find(key);
    return it == m_keys.end() ? -1 : m_rows.IndexOf(it->second);
}

CReportModel::Cell* CReportModel::CellAt(int row, int column) {
    // A null result lets every setter skip an out-of-range row or column without a signal.
    if (column < 0 || column >= ColumnCount()) return nullptr;
    Row* target = RowAt(row);
    return target ? &target->cells[column] : nullptr;
}

QString CReportModel::Text(int row, int column) const {
    if (column < 0 || column >= ColumnCount()) return {};
    const Row* target = RowAt(row);
    return target ? target->cells[column].text : QString();
}

QStringList CReportModel::RowTexts(int row) const {
    QStringList texts;
    for (int column = 0; column < ColumnCount(); ++column) texts << Text(row, column);
    return texts;
}

void CReportModel::SetText(int row, int column, const QString& text) {
    // Unchanged text emits nothing and leaves the sort mark alone.
    if (Cell* cell = CellAt(row, column); cell && cell->text != text) {
        cell->text = text;
        NoteChangedCell(column);
        emit dataChanged(index(row, column), index(row, column));
    }
}

void CReportModel::SetSortValue(int row, int column, const QVariant& value) {
    // No change signal is sent because data never returns the sort value; the change only marks
    // the sort.
    if (Cell* cell = CellAt(row, column); cell && cell->sortValue != value) {
        cell->sortValue = value;
        NoteChangedCell(column);
    }
}

void CReportModel::SetIcon(int row, int column, const QIcon& icon) {
    if (Cell* cell = CellAt(row, column)) {
        cell->icon = icon;
        // Only the decoration role is announced, so views need not reread the texts.
        emit dataChanged(index(row, column), index(row, column), {Qt::DecorationRole});
    }
}

void CReportModel::EmitRowChanged(int row) {
    // One signal covers every column of the row with no role list, so views reread every role.
    emit dataChanged(index(row, 0), index(row, ColumnCount() - 1));
}

void CReportModel::SetRowTextColor(int row, std::optional<QColor> color) {
    Row* target = RowAt(row);
    if (!target) return;
    target->textColor = color;
    EmitRowChanged(row);
}

void CReportModel::SetRowBackColor(int row, std::optional<QColor> color) {
    Row* target = RowAt(row);
    if (!target) return;
    target->backColor = color;
    EmitRowChanged(row);
}

void CReportModel::SetRowBold(int row, bool bold) {
    Row* target = RowAt(row);
    if (!target) return;
    target->bold = bold;
    EmitRowChanged(row);
}

void CReportModel::SetRowStyle(int row, std::optional<QColor> textColor, std::optional<QColor> backColor,
                               bool bold) {
    Row* target = RowAt(row);
    if (!target) return;
    // An unchanged style emits nothing.
    if (target->textColor == textColor && target->backColor == backColor && target->bold == bold) return;
    target->textColor = textColor;
    target->backColor = backColor;
    target->bold = bold;
    EmitRowChanged(row);
}

void CReportModel::SetRowData(int row, const QVariant& data) {
    // Row data is never shown, so no signal is needed.
    if (Row* target = RowAt(row)) target->data = data;
}

QVariant CReportModel::RowData(int row) const {
    const Row* target = RowAt(row);
    return target ? target->data : QVariant();
}

void CReportModel::SetGridColors(bool enabled, const QColor& color1, const QColor& color2) {
    m_gridEnabled = enabled;
    m_gridColor1 = color1;
    m_gridColor2 = color2;
    // One signal covers the background of every row; nothing is emitted for an empty list.
    if (RowCount()) emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount() - 1), {Qt::BackgroundRole});
}

QColor CReportModel::RowBackground(int row) const {
    const Row* target = RowAt(row);
    if (!target) return {};
    // An explicit row background wins over the grid; with the grid off, an invalid colour leaves
    // the view's own. Stripes follow row positions, so row 4 takes colour 1 and row 5 colour 2
    // after any sort.
    if (target->backColor) return *target->backColor;
    if (!m_gridEnabled) return {};
    return row % 2 == 0 ? m_gridColor1 : m_gridColor2;
}

int CReportModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int CReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant CReportModel::data(const QModelIndex& index, int role) const {
    // QModelIndex::isValid already rejects negative rows and columns, so only the upper bounds are
    // checked here.
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= ColumnCount()) return {};
    const Row& row = *RowAt(index.row());
    const Cell& cell = row.cells[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ToolTipRole:
        return CellToolTip(cell.text);
    case Qt::DecorationRole:
        return cell.icon.isNull() ? QVariant() : QVariant(cell.icon);
    case Qt::BackgroundRole: {
        const QColor color = RowBackground(index.row());
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole:
        return row.textColor ? QVariant(*row.textColor) : QVariant();
    case Qt::FontRole:
        // Only bold rows return a font; other rows keep the view's font.
        if (row.bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Columns give the horizontal alignment, and vertical centring is added for every cell.
        return QVariant::fromValue(m_columns[index.column()].alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return ColumnHeaderData(m_columns, section, orientation, role);
}

namespace {
// Raw values compare by their own ordering; rows without one fall back to
// their text without regard to case, and sort after rows that have one.
bool CellLess(const QVariant& leftValue, const QString& leftText,
              const QVariant& rightValue, const QString& rightText) {
    // Unordered values are not less either way, so the stable sort keeps them in their earlier
    // order.
    if (leftValue.isValid() && rightValue.isValid()) {
        return QVariant::compare(leftValue, rightValue) == QPartialOrdering::Less;
    }
    // When exactly one cell has a raw value, that cell is the lesser.
    if (leftValue.isValid() != rightValue.isValid()) return leftValue.isValid();
    return leftText.compare(rightText, Qt::CaseInsensitive) < 0;
}
}  // namespace

bool CReportModel::SortsBefore(const Cell& left, const Cell& right) const {
    // Descending swaps the arguments instead of negating the result, so equal cells stay equal and
    // keep their order under the stable sort, while rows with a raw value move to the end.
    return m_sortOrder == Qt::AscendingOrder ? CellLess(left.sortValue, left.text, right.sortValue, right.text)
                                             : CellLess(right.sortValue, right.text, left.sortValue, left.text);
}

void CReportModel::sort(int column, Qt::SortOrder order) {
    // An unknown column clears the sort, so InsertRowInOrder falls back to plain insertion.
    const bool known = column >= 0 && column < ColumnCount();
    m_sortColumn = known ? column : -1;
    m_sortOrder = order;
    m_sortBroken = false;
    // With fewer than two rows the list is already in order, so no layout signals are sent.
    if (!known || RowCount() < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Rows in their current order, with their current index; the nodes (and
    // so the key map's pointers) stay the same, only their order changes.
    std::vector<std::unique_ptr<Rows::Node>> nodes = m_rows.TakeAll();
    std::vector<std::pair<std::unique_ptr<Rows::Node>, int>> rows;
    rows.reserve(nodes.size());
    // Each node is paired with its old index so that newPosition can map old rows to new ones.
    for (auto& node : nodes) rows.emplace_back(std::move(node), int(rows.size()));
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return SortsBefore(a.first->value.cells[column], b.first->value.cells[column]);
    });

    std::vector<int> newPosition(rows.size());
    std::vector<std::unique_ptr<Rows::Node>> sorted;
    sorted.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Example: rows A (3), B (1) and C (2) sort ascending to B, C, A, giving newPosition [2,
        // 0, 1].
        newPosition[rows[i].second] = int(i);
        sorted.push_back(std::move(rows[i].first));
    }
    m_rows.Rebuild(std::move(sorted));

    // Persistent indexes still name their old rows at this point, and each one is moved through
    // newPosition.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after << this->index(newPosition[index.row()], index.column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
