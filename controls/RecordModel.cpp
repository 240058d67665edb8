/*
 * Rows live in block storage, with a hash from record key to row node, so a key finds its node
 * directly and IndexOf turns that node into a row number. Every insertion goes through InsertRun,
 * which updates keys already present where they are and inserts the rest as one contiguous block.
 * Each change method compares the old and new content first and emits dataChanged only for the
 * cells and roles that differ. data() maps the stored texts, raw values, icons and style onto Qt
 * roles.
 */
#include "controls/RecordModel.h"

#include <QFont>
#include <algorithm>

namespace {
// Walks to the longer length; an index past the end of one vector is compared as a default QIcon.
bool SameIcons(const QVector<QIcon>& left, const QVector<QIcon>& right) {
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i)
        if (left.value(i).cacheKey() != right.value(i).cacheKey()) return false;
    return true;
}
}  // namespace

CRecordModel::CRecordModel(QObject* parent) : QAbstractTableModel(parent) {}

void CRecordModel::SetColumns(const QVector<CListColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void CRecordModel::SetColumnTitle(int column, const QString& title) {
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

CRecordModel::Rows::Node* CRecordModel::NodeOf(Key key) const {
    auto it = m_keys.find(key);
    return it == m_keys.end() ? nullptr : it->second;
}

int CRecordModel::RowOf(Key key) const {
    const Rows::Node* node = NodeOf(key);
    return node ? m_rows.IndexOf(node) : -1;
}

// A row out of range gives 0, which a real key of 0 cannot be told apart from.
CRecordModel::Key CRecordModel::KeyAt(int row) const {
    const Row* target = m_rows.At(row);
    return target ? target->key : 0;
}

QString CRecordModel::Text(int row, int column) const {
    const Row* target = m_rows.At(row);
    return target ? target->content.texts.value(column) : QString();
}

QStringList CRecordModel::Texts(int row) const {
    QStringList texts;
    for (int column = 0; column < ColumnCount(); ++column) texts << Text(row, column);
    return texts;
}

QVariant CRecordModel::RawValue(int row, int column) const {
    const Row* target = m_rows.At(row);
    return target ? target->content.raw.value(column) : QVariant();
}

// A key that already has a row is updated in place, not moved, so the returned row need not follow
// `after`.
int CRecordModel::Insert(Key key, std::optional<Key> after, CRecordRow row) {
    std::vector<std::pair<Key, CRecordRow>> run;
    run.emplace_back(key, std::move(row));
    InsertRun(after, std::move(run));
    return RowOf(key);
}

void CRecordModel::InsertRun(std::optional<Key> after, std::vector<std::pair<Key, CRecordRow>> rows) {
    std::vector<std::pair<Key, CRecordRow>> fresh;
    fresh.reserve(rows.size());
    std::unordered_map<Key, size_t> inRun;  // a key given twice keeps one row, with the later content
    // Example: the run {A, B, A'} with none of them stored inserts A (holding A's later content)
    // and then B. A key that is already stored is handed to Update instead and never reaches
    // fresh.
    for (auto& [key, content] : rows) {
        if (auto it = inRun.find(key); it != inRun.end()) {
            fresh[it->second].second = std::move(content);
        } else if (!Update(key, content)) {
            inRun.emplace(key, fresh.size());
            fresh.emplace_back(key, std::move(content));
        }
    }
    if (fresh.empty()) return;
    // If `after` is missing or unknown, RowOf gives -1 and the run starts at row 0; if `after` is
    // at row 4, three fresh rows become rows 5 to 7.
    const int afterRow = after ? RowOf(*after) : -1;
    const int at = afterRow + 1;
    beginInsertRows({}, at, at + int(fresh.size()) - 1);
    for (size_t i = 0; i < fresh.size(); ++i) {
        Row row;
        row.key = fresh[i].first;
        row.content = std::move(fresh[i].second);
        // Each row goes in at the next position, so the run keeps its given order; the key map
        // stores the returned node.
        m_keys.emplace(row.key, m_rows.Insert(at + int(i), std::move(row)));
    }
    endInsertRows();
}

void CRecordModel::Append(std::vector<std::pair<Key, CRecordRow>> rows) {
    // An empty model has no last key, so the rows go to the top, which is also the end.
    const std::optional<Key> last = RowCount() ? std::optional<Key>(KeyAt(RowCount() - 1)) : std::nullopt;
    InsertRun(last, std::move(rows));
}

// Returns true whenever the key exists, even if nothing differed and no signal was sent.
bool CRecordModel::Update(Key key, CRecordRow content) {
    Rows::Node* node = NodeOf(key);
    if (!node) return false;
    CRecordRow& current = node->value.content;
    const bool styleChanged = current.style != content.style;
    const bool contentChanged = current.texts != content.texts || current.raw != content.raw;
    const bool iconsChanged = !SameIcons(current.icons, content.icons);
    if (!styleChanged && !contentChanged && !iconsChanged) return true;
    current = std::move(content);
    // Only the roles that changed: a proxy re-sorts or re-filters a row only
    // when its texts or raw values did.
    QList<int> roles;
    if (contentChanged) roles << Qt::DisplayRole << Qt::ToolTipRole << listrole::kRawValue;
    if (styleChanged) roles << Qt::BackgroundRole << Qt::ForegroundRole << Qt::FontRole;
    if (iconsChanged) roles << Qt::DecorationRole;
    EmitRowChanged(m_rows.IndexOf(node), roles);
    return true;
}

// Pads texts and raw values to the column count when they are shorter, then signals only this one
// cell.
void CRecordModel::SetCell(Key key, int column, const QString& text, const QVariant& raw) {
    Rows::Node* node = NodeOf(key);
    if (!node || column < 0 || column >= ColumnCount()) return;
    CRecordRow& content = node->value.content;
    if (content.texts.size() <= column) content.texts.resize(ColumnCount());
    if (content.raw.size() <= column) content.raw.resize(ColumnCount());
    if (content.texts[column] == text && content.raw[column] == raw) return;
    content.texts[column] = text;
    content.raw[column] = raw;
    const int row = m_rows.IndexOf(node);
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole, Qt::ToolTipRole, listrole::kRawValue});
}

// A style change affects every column, so the whole row is signalled.
void CRecordModel::SetStyle(Key key, const CRowStyle& style) {
    Rows::Node* node = NodeOf(key);
    if (!node || node->value.content.style == style) return;
    node->value.content.style = style;
    EmitRowChanged(m_rows.IndexOf(node), {Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole});
}

void CRecordModel::SetIcon(Key key, int column, const QIcon& icon) {
    Rows::Node* node = NodeOf(key);
    if (!node || column < 0 || column >= ColumnCount()) return;
    QVector<QIcon>& icons = node->value.content.icons;
    // A null icon for a column beyond the stored icons would change nothing, so storage is not
    // grown for it.
    if (icons.size() <= column) {
        if (icon.isNull()) return;
        icons.resize(ColumnCount());
    }
    if (icons[column].cacheKey() == icon.cacheKey()) return;
    icons[column] = icon;
    const int row = m_rows.IndexOf(node);
    emit dataChanged(index(row, column), index(row, column), {Qt::DecorationRole});
}

// The key entry and the row go together between begin and end, so views never see a row without
// its key.
void CRecordModel::Remove(Key key) {
    Rows::Node* node = NodeOf(key);
    if (!node) return;
    const int row = m_rows.IndexOf(node);
    beginRemoveRows({}, row, row);
    m_keys.erase(key);
    m_rows.Remove(row);
    endRemoveRows();
}

void CRecordModel::Clear() {
    // An empty model returns without emitting a reset.
    if (RowCount() == 0) return;
    beginResetModel();
    m_rows.Clear();
    m_keys.clear();
    endResetModel();
}

// Every row is visited; the single signal spans all cells but names only the display, tool-tip and
// raw-value roles.
void CRecordModel::UpdateAll(const std::function<void(Key key, CRecordRow& row)>& change) {
    if (RowCount() == 0) return;
    m_rows.ForEach([&](int, Row& row) { change(row.key, row.content); });
    emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount() - 1),
                     {Qt::DisplayRole, Qt::ToolTipRole, listrole::kRawValue});
}

void CRecordModel::EmitRowChanged(int row, const QList<int>& roles) {
    emit dataChanged(index(row, 0), index(row, ColumnCount() - 1), roles);
}

// A valid parent means a child level, which this flat table never has.
int CRecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int CRecordModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant CRecordModel::data(const QModelIndex& index, int role) const {
    // This column check also guards the m_columns lookup for the alignment role.
    if (!index.isValid() || index.column() >= ColumnCount()) return {};
    const Row* row = m_rows.At(index.row());
    if (!row) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return row->content.texts.value(column);
    case Qt::ToolTipRole:
        return CellToolTip(row->content.texts.value(column));
    case Qt::DecorationRole: {
        const QIcon icon = row->content.icons.value(column);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::BackgroundRole:
        // An unset colour returns an invalid value, so the view paints with its own colour.
        return row->content.style.back ? QVariant(*row->content.style.back) : QVariant();
    case Qt::ForegroundRole:
        return row->content.style.text ? QVariant(*row->content.style.text) : QVariant();
    case Qt::FontRole:
        if (row->content.style.bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[column].alignment | Qt::AlignVCenter);
    case listrole::kRawValue:
        return row->content.raw.value(column);
    case listrole::kRecordKey:
        // The key is wrapped as qulonglong so that QVariant can carry it.
        return QVariant::fromValue<qulonglong>(row->key);
    default:
        return {};
    }
}

QVariant CRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return ColumnHeaderData(m_columns, section, orientation, role);
}
