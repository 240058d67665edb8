#pragma once
// The traffic columns of the connections list (bytes sent and received, send
// and receive rates, round-trip time, retransmissions): off by default,
// switched one by one from a menu that the list's header and the View menu
// both show. While one is shown the table reads the kernel's counters and
// each refresh fills the shown cells of every row; the cells sort by their
// raw values. Which are shown is kept in the NetStat settings group.
#include <QObject>
#include <QVector>
#include <functional>

#include "controls/RecordModel.h"

class CExtReportCtrl;
class CQuillConnectTable;
class QAction;
class QMenu;
struct CConnection;

class CTrafficColumnsView : public QObject {
    Q_OBJECT
public:
    using RecordOfKey = std::function<const CConnection*(CRecordModel::Key key)>;

    // The columns start at `firstColumn` of the list's record model (see Columns()).
    CTrafficColumnsView(CExtReportCtrl& list, CQuillConnectTable& table, int firstColumn, RecordOfKey recordOfKey,
                        QObject* parent);

    // The column definitions to append to the list's own.
    static QVector<CListColumn> Columns();

    // Shows the columns whose bit is set (TrafficColumnBit) and hides the rest.
    void SetShown(uint32_t shown);
    uint32_t Shown() const { return m_shown; }
    // The checkable entries, one per column.
    QMenu* Menu() const { return m_menu; }

    // Fills the traffic cells of a record's row (nothing while none is shown).
    void FillRow(CRecordRow& row, const CConnection& record) const;
    // Fills them in every row; after each refresh.
    void FillAll();

signals:
    // A column was switched on while none was shown: its cells need a refresh
    // that reads the counters.
    void refreshWanted();

private:
    void ShowHeaderMenu(const QPoint& position);

    CExtReportCtrl& m_list;
    CQuillConnectTable& m_table;
    int m_firstColumn;
    RecordOfKey m_recordOfKey;
    uint32_t m_shown = 0;
    QMenu* m_menu = nullptr;
    QVector<QAction*> m_actions;
};
