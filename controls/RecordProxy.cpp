/*
 * Keeps an ordered list of record keys for the model rows that pass the filter, held in CBlockRows
 * blocks, plus a key-to-node map that finds each key's place. The constructor fills the list once
 * and then follows the source's row insertions, removals, data changes and resets, turning each
 * into the proxy's own insert, remove, move or data-changed signals. Before decides the order and
 * PlaceOf binary-searches a row's slot with it. Show, Hide and Resort edit one row at a time,
 * while Refill and sort rebuild the whole list. m_rows and m_nodes must name the same keys, so
 * each edit updates both.
 */
#include "controls/RecordProxy.h"

#include <algorithm>
#include <vector>

CRecordProxy::CRecordProxy(CRecordModel* source, QObject* parent) : QAbstractProxyModel(parent), m_source(source) {
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::rowsInserted, this, &CRecordProxy::OnRowsInserted);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CRecordProxy::OnRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::dataChanged, this, &CRecordProxy::OnDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // The reset is opened when the source announces it and closed only after Refill, so views
    // never see the half-rebuilt list.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // A reset can drop columns, so a sort column beyond the new count falls back to the
        // model's order instead of reading a missing column.
        if (m_sortColumn >= m_source->ColumnCount()) m_sortColumn = -1;
        Refill();
        endResetModel();
    });
    // No signals are emitted here because the list is built directly inside the constructor.
    Refill();
}

// ---- order and filter --------------------------------------------------------------------------

bool CRecordProxy::Accepts(int sourceRow) const { return !m_filter || m_filter(*m_source, sourceRow); }

// Compares two source rows. When both have a raw value, QVariant::compare decides; when only one
// does, that row gets -1 or 1; when neither does, the texts are compared without regard to case.
// Example: raw values 3 and 7 give -1, so this returns true ascending and false descending.
bool CRecordProxy::Before(int left, int right) const {
    if (m_sortColumn >= 0) {
        const QVariant leftValue = m_source->RawValue(left, m_sortColumn);
        const QVariant rightValue = m_source->RawValue(right, m_sortColumn);
        int order = 0;  // < 0: left first in ascending order
        if (leftValue.isValid() && rightValue.isValid()) {
            const QPartialOrdering compared = QVariant::compare(leftValue, rightValue);
            // An unordered result, such as values of incomparable types, counts as equal and falls
            // through to the row-number tie-break.
            order = compared == QPartialOrdering::Less ? -1 : compared == QPartialOrdering::Greater ? 1 : 0;
        } else if (leftValue.isValid() != rightValue.isValid()) {
            // A row with a raw value gets -1, so it comes first ascending and last descending.
            order = leftValue.isValid() ? -1 : 1;
        } else {
            order = m_source->Text(left, m_sortColumn).compare(m_source->Text(right, m_sortColumn), Qt::CaseInsensitive);
        }
        // Descending flips only a real difference, so ties still reach the line below and equal
        // rows keep the source order in either direction.
        if (order != 0) return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    }
    return left < right;  // equal rows keep the model's order
}

// Returns the first shown row that sourceRow goes before; ties break by source row, so the place
// is unique. Each step maps a shown key back to its current source row. Example: shown rows at
// source rows 2, 5 and 9 in model order with sourceRow 6: middle 1 (row 5) is not after it, so low
// becomes 2; middle 2 (row 9) is, so high becomes 2; the result is 2.
int CRecordProxy::PlaceOf(int sourceRow) const {
    int low = 0;
    int high = m_rows.Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (Before(sourceRow, m_source->RowOf(*m_rows.At(middle))))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// ---- row changes -------------------------------------------------------------------------------

void CRecordProxy::Show(int sourceRow) {
    const Key key = m_source->KeyAt(sourceRow);
    // A key that is already shown is left alone, so a repeated Show does not duplicate a row.
    if (m_nodes.count(key)) return;
    // The place is found before beginInsertRows, while the list still lacks the row, as PlaceOf
    // requires.
    const int place = PlaceOf(sourceRow);
    beginInsertRows({}, place, place);
    m_nodes.emplace(key, m_rows.Insert(place, key));
    endInsertRows();
}

void CRecordProxy::Hide(Key key) {
    auto it = m_nodes.find(key);
    if (it == m_nodes.end()) return;
    // The row number is read from the node before anything is erased, because beginRemoveRows must
    // name the row while it is still present.
    const int row = m_rows.IndexOf(it->second);
    beginRemoveRows({}, row, row);
    m_nodes.erase(it);
    m_rows.Remove(row);
    endRemoveRows();
}

void CRecordProxy::Resort(Key key, int sourceRow) {
    // m_nodes.at throws for a key that is not shown; OnDataChanged calls this only for shown keys.
    Rows::Node* node = m_nodes.at(key);
    const int from = m_rows.IndexOf(node);
    // The row stays put when it still sorts after its previous neighbour and before its next one,
    // which costs two comparisons instead of a search.
    const bool afterPrevious = from == 0 || Before(m_source->RowOf(*m_rows.At(from - 1)), sourceRow);
    const bool beforeNext = from + 1 >= m_rows.Count() || Before(sourceRow, m_source->RowOf(*m_rows.At(from + 1)));
    if (afterPrevious && beforeNext) return;
    // The place among the other rows; Qt counts a move's destination as the
    // row it goes before while it still is where it was.
    m_rows.Remove(from);
    const int to = PlaceOf(sourceRow);
    node = m_rows.Insert(from, key);
    m_nodes[key] = node;
    if (to == from) return;
    // Example: moving row 2 to place 5 among the other rows passes 6 to Qt, the row it will go
    // before, counted with row 2 still in place; moving up to place 0 passes 0 unchanged.
    beginMoveRows({}, from, from, {}, to < from ? to : to + 1);
    // The node is removed and inserted a second time because the list must be unchanged when
    // beginMoveRows is called.
    m_rows.Remove(from);
    m_nodes[key] = m_rows.Insert(to, key);
    endMoveRows();
}

// Rebuilds both structures without signals; the constructor calls it before any signal is emitted,
// and the reset handler calls it between begin and end.
void CRecordProxy::Refill() {
    m_rows.Clear();
    m_nodes.clear();
    std::vector<int> shown;
    shown.reserve(m_source->RowCount());
    for (int row = 0; row < m_source->RowCount(); ++row)
        if (Accepts(row)) shown.push_back(row);
    // Without a sort column the ascending scan above is already the model's order, so sorting is
    // skipped.
    if (m_sortColumn >= 0) std::stable_sort(shown.begin(), shown.end(), [this](int a, int b) { return Before(a, b); });
    for (int row : shown) {
        const Key key = m_source->KeyAt(row);
        m_nodes.emplace(key, m_rows.Insert(m_rows.Count(), key));
    }
}

void CRecordProxy::OnRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) return;
    // With a sort column each accepted row lands at its own place with its own insertion signal.
    // The source already holds the new rows, so PlaceOf reads the current row numbers.
    if (m_sortColumn >= 0) {
        for (int row = first; row <= last; ++row)
            if (Accepts(row)) Show(row);
        return;
    }
    // In the model's order the accepted rows of one insertion are neighbours
    // here too: one insertion for them all.
    std::vector<int> accepted;
    for (int row = first; row <= last; ++row)
        if (Accepts(row)) accepted.push_back(row);
    if (accepted.empty()) return;
    // In model order every shown row from an earlier source row comes before the new block and
    // every later one after it. Example: source rows 4 to 6 are inserted, 4 and 6 are accepted,
    // and 2 shown rows lie before source row 4, so the two keys take rows 2 and 3.
    const int place = PlaceOf(accepted.front());
    beginInsertRows({}, place, place + int(accepted.size()) - 1);
    for (size_t i = 0; i < accepted.size(); ++i) {
        const Key key = m_source->KeyAt(accepted[i]);
        m_nodes.emplace(key, m_rows.Insert(place + int(i), key));
    }
    endInsertRows();
}

void CRecordProxy::OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) return;
    // Keys are read while the source still holds the rows, and Hide ignores keys the filter had
    // left out.
    for (int row = first; row <= last; ++row) Hide(m_source->KeyAt(row));
}

void CRecordProxy::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid()) return;
    // A change to the display role, the raw value role or unspecified roles can move a row into or
    // out of the filter, or along the sort; other roles only repaint.
    const bool textsChanged = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(listrole::kRawValue);
    const bool refilter = textsChanged && m_filter;
    const bool resort = textsChanged && m_sortColumn >= topLeft.column() && m_sortColumn <= bottomRight.column();
    int firstShown = -1;
    int lastShown = -1;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const Key key = m_source->KeyAt(row);
        const bool shown = m_nodes.count(key) != 0;
        if (refilter && Accepts(row) != shown) {
            // A row that changes filter state gets its insert or remove signal instead of a change
            // signal.
            shown ? Hide(key) : Show(row);
            continue;
        }
        if (!shown) continue;
        if (resort) Resort(key, row);
        // The proxy row is read after Resort, which may have moved it.
        const int at = RowOf(key);
        firstShown = firstShown < 0 ? at : std::min(firstShown, at);
        lastShown = std::max(lastShown, at);
    }
    // One signal spans the lowest to highest proxy row touched, which may include unchanged rows
    // in between.
    if (firstShown >= 0)
        emit dataChanged(index(firstShown, topLeft.column()), index(lastShown, bottomRight.column()), roles);
}

void CRecordProxy::SetFilter(Filter filter) {
    m_filter = std::move(filter);
    std::vector<Key> hide;
    std::vector<int> show;
    for (int row = 0; row < m_source->RowCount(); ++row) {
        const bool shown = m_nodes.count(m_source->KeyAt(row)) != 0;
        // Only rows whose filter result differs are touched, each by its own remove or insert
        // signal, so views keep their selection on the rows that stay.
        if (Accepts(row) == shown) continue;
        if (shown)
            hide.push_back(m_source->KeyAt(row));
        else
            show.push_back(row);
    }
    for (Key key : hide) Hide(key);
    for (int row : show) Show(row);
}

void CRecordProxy::sort(int column, Qt::SortOrder order) {
    // An out-of-range column, -1 included, switches to the model's order.
    const int sortColumn = column >= 0 && column < m_source->ColumnCount() ? column : -1;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are remembered by key before the rebuild and then moved to each key's new
    // row, which keeps selection and the current row through the layout change.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<Key, int>> kept;
    kept.reserve(before.size());
    for (const QModelIndex& index : before) kept.emplace_back(KeyAt(index.row()), index.column());

    m_sortColumn = sortColumn;
    m_sortOrder = order;
    std::vector<int> rows;
    rows.reserve(m_rows.Count());
    // Shown keys are mapped to their current source rows so that Before can compare them.
    m_rows.ForEach([&](int, Key key) { rows.push_back(m_source->RowOf(key)); });
    std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return Before(a, b); });
    m_rows.Clear();
    m_nodes.clear();
    for (int row : rows) {
        const Key key = m_source->KeyAt(row);
        m_nodes.emplace(key, m_rows.Insert(m_rows.Count(), key));
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [key, indexColumn] : kept) after << index(RowOf(key), indexColumn);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- the item model ----------------------------------------------------------------------------

CRecordProxy::Key CRecordProxy::KeyAt(int row) const {
    // At gives null for an out-of-range row, which is reported as key 0.
    const Key* key = m_rows.At(row);
    return key ? *key : 0;
}

int CRecordProxy::RowOf(Key key) const {
    auto it = m_nodes.find(key);
    // The stored node finds its row in the blocks without scanning the keys.
    return it == m_nodes.end() ? -1 : m_rows.IndexOf(it->second);
}

QModelIndex CRecordProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= m_rows.Count() || column < 0 || column >= m_source->ColumnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex CRecordProxy::parent(const QModelIndex&) const { return {}; }

QModelIndex CRecordProxy::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

int CRecordProxy::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows.Count(); }

int CRecordProxy::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_source->ColumnCount(); }

bool CRecordProxy::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && m_rows.Count() > 0; }

QModelIndex CRecordProxy::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid()) return {};
    const Key* key = m_rows.At(proxyIndex.row());
    if (!key) return {};
    // The source row is looked up by key each time, so it stays right after source inserts or
    // removals shift the row numbers.
    return m_source->index(m_source->RowOf(*key), proxyIndex.column());
}

QModelIndex CRecordProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) return {};
    // A source row that the filter hides maps to an invalid index.
    const int row = RowOf(m_source->KeyAt(sourceIndex.row()));
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

QVariant CRecordProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags CRecordProxy::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
