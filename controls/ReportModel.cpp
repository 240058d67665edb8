#include "controls/ReportModel.h"

#include <QFont>
#include <QTextDocument>
#include <algorithm>
#include <numeric>

namespace {
// Blocks are split when they reach twice this many rows.
constexpr size_t kBlockRows = 256;
}  // namespace

CReportModel::CReportModel(QObject* parent) : QAbstractTableModel(parent) {}

void CReportModel::SetColumns(const QVector<Column>& columns) {
    beginResetModel();
    m_columns = columns;
    for (auto& block : m_blocks)
        for (auto& row : block->rows) row->cells.resize(m_columns.size());
    endResetModel();
}

void CReportModel::SetColumnTitle(int column, const QString& title) {
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CReportModel::FillCells(Row& row, const QStringList& texts, const QVector<QVariant>& sortValues) {
    for (int i = 0; i < row.cells.size(); ++i) {
        row.cells[i].text = i < texts.size() ? texts[i] : QString();
        row.cells[i].sortValue = i < sortValues.size() ? sortValues[i] : QVariant();
    }
}

std::unique_ptr<CReportModel::Row> CReportModel::MakeRow(const QStringList& texts,
                                                         const QVector<QVariant>& sortValues) const {
    auto row = std::make_unique<Row>();
    row->cells.resize(m_columns.size());
    FillCells(*row, texts, sortValues);
    return row;
}

void CReportModel::SetRowContent(int row, const QStringList& texts, const QVector<QVariant>& sortValues) {
    Row* target = RowAt(row);
    if (!target) return;
    if (m_sortColumn >= 0) {
        const Cell before = target->cells[m_sortColumn];
        FillCells(*target, texts, sortValues);
        const Cell& after = target->cells[m_sortColumn];
        if (before.text != after.text || before.sortValue != after.sortValue) m_sortBroken = true;
        EmitRowChanged(row);
        return;
    }
    FillCells(*target, texts, sortValues);
    EmitRowChanged(row);
}

void CReportModel::UpdateStarts() const {
    if (!m_startsDirty) return;
    int start = 0;
    for (const auto& block : m_blocks) {
        block->start = start;
        start += int(block->rows.size());
    }
    m_startsDirty = false;
}

std::pair<size_t, int> CReportModel::Locate(int row) const {
    UpdateStarts();
    // The last block whose start is not after the row.
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
                               [](int value, const std::unique_ptr<Block>& block) { return value < block->start; });
    const size_t index = size_t(it - m_blocks.begin()) - 1;
    return {index, row - m_blocks[index]->start};
}

CReportModel::Row* CReportModel::RowAt(int row) const {
    if (row < 0 || row >= m_rowCount) return nullptr;
    auto [block, offset] = Locate(row);
    return m_blocks[block]->rows[offset].get();
}

int CReportModel::IndexOf(const Row* row) const {
    UpdateStarts();
    const auto& rows = row->block->rows;
    const int count = int(rows.size());
    const int hint = std::clamp(row->offsetHint, 0, count - 1);
    for (int distance = 0; hint - distance >= 0 || hint + distance < count; ++distance) {
        for (const int offset : {hint - distance, hint + distance}) {
            if (offset >= 0 && offset < count && rows[offset].get() == row) {
                row->offsetHint = offset;
                return row->block->start + offset;
            }
        }
    }
    return -1;
}

void CReportModel::SplitIfLong(size_t blockIndex) {
    Block& block = *m_blocks[blockIndex];
    if (block.rows.size() < 2 * kBlockRows) return;
    auto tail = std::make_unique<Block>();
    tail->rows.assign(std::make_move_iterator(block.rows.begin() + kBlockRows),
                      std::make_move_iterator(block.rows.end()));
    block.rows.resize(kBlockRows);
    for (size_t i = 0; i < tail->rows.size(); ++i) {
        tail->rows[i]->block = tail.get();
        tail->rows[i]->offsetHint = int(i);
    }
    m_blocks.insert(m_blocks.begin() + blockIndex + 1, std::move(tail));
    m_startsDirty = true;
}

void CReportModel::Rebuild(std::vector<std::unique_ptr<Row>> rows) {
    m_blocks.clear();
    m_rowCount = int(rows.size());
    for (size_t first = 0; first < rows.size(); first += kBlockRows) {
        auto block = std::make_unique<Block>();
        const size_t last = std::min(rows.size(), first + kBlockRows);
        for (size_t i = first; i < last; ++i) {
            rows[i]->block = block.get();
            rows[i]->offsetHint = int(i - first);
            block->rows.push_back(std::move(rows[i]));
        }
        m_blocks.push_back(std::move(block));
    }
    m_startsDirty = true;
}

int CReportModel::AppendRow(const QStringList& texts) {
    return InsertRowAfter(RowCount() - 1, texts);
}

int CReportModel::InsertRowAfter(int after, const QStringList& texts, const QVector<QVariant>& sortValues) {
    const int at = std::clamp(after + 1, 0, RowCount());
    std::unique_ptr<Row> row = MakeRow(texts, sortValues);
    beginInsertRows({}, at, at);
    if (m_blocks.empty()) m_blocks.push_back(std::make_unique<Block>());
    auto [blockIndex, offset] = Locate(at);
    Block& block = *m_blocks[blockIndex];
    row->block = &block;
    row->offsetHint = offset;
    block.rows.insert(block.rows.begin() + offset, std::move(row));
    ++m_rowCount;
    m_startsDirty = true;
    SplitIfLong(blockIndex);
    endInsertRows();
    return at;
}

int CReportModel::InsertRowInOrder(int after, const QStringList& texts, const QVector<QVariant>& sortValues) {
    if (m_sortColumn < 0) return InsertRowAfter(after, texts, sortValues);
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
    return InsertRowAfter(low - 1, texts, sortValues);
}

void CReportModel::KeepSorted() {
    if (m_sortBroken && m_sortColumn >= 0) sort(m_sortColumn, m_sortOrder);
}

void CReportModel::NoteChangedCell(int column) {
    if (column == m_sortColumn) m_sortBroken = true;
}

void CReportModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows({}, row, row);
    auto [blockIndex, offset] = Locate(row);
    Block& block = *m_blocks[blockIndex];
    if (block.rows[offset]->key) m_keys.erase(block.rows[offset]->key);
    block.rows.erase(block.rows.begin() + offset);
    if (block.rows.empty()) m_blocks.erase(m_blocks.begin() + blockIndex);
    --m_rowCount;
    m_startsDirty = true;
    endRemoveRows();
}

void CReportModel::Clear() {
    if (m_rowCount == 0) return;
    beginResetModel();
    m_blocks.clear();
    m_keys.clear();
    m_rowCount = 0;
    m_sortBroken = false;
    endResetModel();
}

void CReportModel::SetRowKey(int row, quintptr key) {
    Row* target = RowAt(row);
    if (!target || target->key == key) return;
    if (target->key) m_keys.erase(target->key);
    if (key) {
        // A key marks one row: a row that had it before loses it.
        auto [it, inserted] = m_keys.try_emplace(key, target);
        if (!inserted) {
            it->second->key = 0;
            it->second = target;
        }
    }
    target->key = key;
}

quintptr CReportModel::RowKey(int row) const {
    const Row* target = RowAt(row);
    return target ? target->key : 0;
}

int CReportModel::FindRow(quintptr key) const {
    if (!key) return -1;
    auto it = m_keys.find(key);
    return it == m_keys.end() ? -1 : IndexOf(it->second);
}

CReportModel::Cell* CReportModel::CellAt(int row, int column) {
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
    if (Cell* cell = CellAt(row, column); cell && cell->text != text) {
        cell->text = text;
        NoteChangedCell(column);
        emit dataChanged(index(row, column), index(row, column));
    }
}

void CReportModel::SetSortValue(int row, int column, const QVariant& value) {
    if (Cell* cell = CellAt(row, column); cell && cell->sortValue != value) {
        cell->sortValue = value;
        NoteChangedCell(column);
    }
}

void CReportModel::SetIcon(int row, int column, const QIcon& icon) {
    if (Cell* cell = CellAt(row, column)) {
        cell->icon = icon;
        emit dataChanged(index(row, column), index(row, column), {Qt::DecorationRole});
    }
}

void CReportModel::EmitRowChanged(int row) {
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
    if (target->textColor == textColor && target->backColor == backColor && target->bold == bold) return;
    target->textColor = textColor;
    target->backColor = backColor;
    target->bold = bold;
    EmitRowChanged(row);
}

void CReportModel::SetRowData(int row, const QVariant& data) {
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
    if (m_rowCount) emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount() - 1), {Qt::BackgroundRole});
}

QColor CReportModel::RowBackground(int row) const {
    const Row* target = RowAt(row);
    if (!target) return {};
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
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= ColumnCount()) return {};
    const Row& row = *RowAt(index.row());
    const Cell& cell = row.cells[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ToolTipRole:
        // Tool tips take text that looks like markup as markup; cells hold
        // outside text (host and process names), shown as written.
        if (!Qt::mightBeRichText(cell.text)) return cell.text;
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(cell.text.toHtmlEscaped());
    case Qt::DecorationRole:
        return cell.icon.isNull() ? QVariant() : QVariant(cell.icon);
    case Qt::BackgroundRole: {
        const QColor color = RowBackground(index.row());
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole:
        return row.textColor ? QVariant(*row.textColor) : QVariant();
    case Qt::FontRole:
        if (row.bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[index.column()].alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) return {};
    if (role == Qt::DisplayRole) return m_columns[section].title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_columns[section].alignment | Qt::AlignVCenter);
    return {};
}

namespace {
// Raw values compare by their own ordering; rows without one fall back to
// their text without regard to case, and sort after rows that have one.
bool CellLess(const QVariant& leftValue, const QString& leftText,
              const QVariant& rightValue, const QString& rightText) {
    if (leftValue.isValid() && rightValue.isValid()) {
        return QVariant::compare(leftValue, rightValue) == QPartialOrdering::Less;
    }
    if (leftValue.isValid() != rightValue.isValid()) return leftValue.isValid();
    return leftText.compare(rightText, Qt::CaseInsensitive) < 0;
}
}  // namespace

bool CReportModel::SortsBefore(const Cell& left, const Cell& right) const {
    return m_sortOrder == Qt::AscendingOrder ? CellLess(left.sortValue, left.text, right.sortValue, right.text)
                                             : CellLess(right.sortValue, right.text, left.sortValue, left.text);
}

void CReportModel::sort(int column, Qt::SortOrder order) {
    const bool known = column >= 0 && column < ColumnCount();
    m_sortColumn = known ? column : -1;
    m_sortOrder = order;
    m_sortBroken = false;
    if (!known || m_rowCount < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Rows in their current order, with their current index.
    std::vector<std::pair<std::unique_ptr<Row>, int>> rows;
    rows.reserve(m_rowCount);
    for (auto& block : m_blocks)
        for (auto& row : block->rows) rows.emplace_back(std::move(row), int(rows.size()));
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return SortsBefore(a.first->cells[column], b.first->cells[column]);
    });

    std::vector<int> newPosition(rows.size());
    std::vector<std::unique_ptr<Row>> sorted;
    sorted.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        newPosition[rows[i].second] = int(i);
        sorted.push_back(std::move(rows[i].first));
    }
    Rebuild(std::move(sorted));

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after << this->index(newPosition[index.row()], index.column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
