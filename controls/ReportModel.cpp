#include "controls/ReportModel.h"

#include <QFont>
#include <algorithm>
#include <numeric>

CReportModel::CReportModel(QObject* parent) : QAbstractTableModel(parent) {}

void CReportModel::SetColumns(const QVector<Column>& columns) {
    beginResetModel();
    m_columns = columns;
    for (Row& row : m_rows) row.cells.resize(m_columns.size());
    endResetModel();
}

void CReportModel::SetColumnTitle(int column, const QString& title) {
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

CReportModel::Row CReportModel::MakeRow(const QStringList& texts) const {
    Row row;
    row.cells.resize(m_columns.size());
    for (int i = 0; i < texts.size() && i < row.cells.size(); ++i) row.cells[i].text = texts[i];
    return row;
}

int CReportModel::AppendRow(const QStringList& texts) {
    return InsertRowAfter(RowCount() - 1, texts);
}

int CReportModel::InsertRowAfter(int after, const QStringList& texts) {
    const int at = std::clamp(after + 1, 0, RowCount());
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, MakeRow(texts));
    endInsertRows();
    return at;
}

void CReportModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CReportModel::Clear() {
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

CReportModel::Cell* CReportModel::CellAt(int row, int column) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return nullptr;
    return &m_rows[row].cells[column];
}

QString CReportModel::Text(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return {};
    return m_rows[row].cells[column].text;
}

QStringList CReportModel::RowTexts(int row) const {
    QStringList texts;
    for (int column = 0; column < ColumnCount(); ++column) texts << Text(row, column);
    return texts;
}

void CReportModel::SetText(int row, int column, const QString& text) {
    if (Cell* cell = CellAt(row, column); cell && cell->text != text) {
        cell->text = text;
        emit dataChanged(index(row, column), index(row, column));
    }
}

void CReportModel::SetSortValue(int row, int column, const QVariant& value) {
    if (Cell* cell = CellAt(row, column)) cell->sortValue = value;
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
    if (row < 0 || row >= RowCount()) return;
    m_rows[row].textColor = color;
    EmitRowChanged(row);
}

void CReportModel::SetRowBackColor(int row, std::optional<QColor> color) {
    if (row < 0 || row >= RowCount()) return;
    m_rows[row].backColor = color;
    EmitRowChanged(row);
}

void CReportModel::SetRowBold(int row, bool bold) {
    if (row < 0 || row >= RowCount()) return;
    m_rows[row].bold = bold;
    EmitRowChanged(row);
}

void CReportModel::SetRowData(int row, const QVariant& data) {
    if (row >= 0 && row < RowCount()) m_rows[row].data = data;
}

QVariant CReportModel::RowData(int row) const {
    return row >= 0 && row < RowCount() ? m_rows[row].data : QVariant();
}

void CReportModel::SetGridColors(bool enabled, const QColor& color1, const QColor& color2) {
    m_gridEnabled = enabled;
    m_gridColor1 = color1;
    m_gridColor2 = color2;
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount() - 1), {Qt::BackgroundRole});
}

QColor CReportModel::RowBackground(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    if (m_rows[row].backColor) return *m_rows[row].backColor;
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
    const Row& row = m_rows[index.row()];
    const Cell& cell = row.cells[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cell.text;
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

void CReportModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount() || m_rows.size() < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    std::vector<int> order_(m_rows.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const Cell& left = m_rows[a].cells[column];
        const Cell& right = m_rows[b].cells[column];
        return order == Qt::AscendingOrder
                   ? CellLess(left.sortValue, left.text, right.sortValue, right.text)
                   : CellLess(right.sortValue, right.text, left.sortValue, left.text);
    });

    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newPosition(m_rows.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        sorted.push_back(std::move(m_rows[order_[i]]));
        newPosition[order_[i]] = int(i);
    }
    m_rows = std::move(sorted);

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after << this->index(newPosition[index.row()], index.column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
