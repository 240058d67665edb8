#pragma once
// Sorts and filters a CRecordModel for its view. A column sorts by its raw
// values (RawValueRole) where both rows have one, rows with a raw value
// before rows without, and by text without regard to case otherwise; equal
// rows keep the model's order, and with no sort column the model's order is
// the list's. The filter is a predicate over the model's rows that the page
// gives; with none every row shows.
//
// Why not QSortFilterProxyModel: it renumbers its whole row mapping on every
// row the model adds or removes, three passes over 40,000 entries per row;
// at 1 % churn that alone took 50 ms per refresh of a busy connection list.
// Here the shown rows are kept in blocks (CBlockRows) like the model's own,
// so a row coming, going, changing or moving to its sorted place costs a
// binary search and a few hundred entries, and every change reaches the view
// as the row signals that keep its selection and current row.
#include <QAbstractProxyModel>
#include <functional>
#include <unordered_map>

#include "controls/BlockRows.h"
#include "controls/RecordModel.h"

class CRecordProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    using Filter = std::function<bool(const CRecordModel& model, int sourceRow)>;
    using Key = CRecordModel::Key;

    explicit CRecordProxy(CRecordModel* source, QObject* parent = nullptr);

    CRecordModel& Source() const { return *m_source; }
    // Replaces the filter (empty: none) and filters every row again.
    void SetFilter(Filter filter);
    bool HasFilter() const { return bool(m_filter); }
    // The column the rows are sorted by, or -1 for the model's order.
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // The record of a shown row (0 when out of range), and the shown row of a record (-1: none).
    Key KeyAt(int row) const;
    int RowOf(Key key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Every row alike, without a look at the model: a view lays out a long
    // list asking each row's flags.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    using Rows = CBlockRows<Key>;

    bool Accepts(int sourceRow) const;
    // True when the model's row `left` goes before its row `right` in this list.
    bool Before(int left, int right) const;
    // Where a row of the model goes among the shown rows (it is not one of them).
    int PlaceOf(int sourceRow) const;
    void Show(int sourceRow);
    void Hide(Key key);
    // Moves a shown row to its sorted place after its sort value changed.
    void Resort(Key key, int sourceRow);
    // Every accepted row of the model, in order; no signal.
    void Refill();

    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    CRecordModel* m_source;
    Filter m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    Rows m_rows;
    std::unordered_map<Key, Rows::Node*> m_nodes;
};
