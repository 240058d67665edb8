#pragma once
// The connections list of the NetStat tool: one row per record of the
// connection table, new rows in the new-row colour and closed rows in the
// closed colour for the highlight time, process, country and host name filled
// in for new records, rules applied, a filter box, the property bar below
// the list and the commands of the list's menu.
//
// It is the table's listener and the resolver's; the table calls it on the
// user-interface thread, the resolver on its worker (the address is handed
// over with a queued call). Nothing slow runs here: process names come from a
// per-process cache, icons and process details from workers.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/ui/PageBase.h"
#include "controls/RecordModel.h"
#include "core/Listeners.h"
#include "netstat/ConRuleActions.h"
#include "netstat/ConnectListener.h"
#include "netstat/ConnectionText.h"
#include "platform/SocketTable.h"

class CConnectPropertyBar;
class CExtReportCtrl;
class CListHold;
class CNamespaceSelector;
class CProcessIconCache;
class CTrafficColumnsView;
class CQuillConnectTable;
class CQuillHostCache;
class CQuillResolver;
class ICountryLookup;
class IProcessNames;
class QLineEdit;
class QSplitter;
class QTimer;

// What the page looks things up in; empty entries take the program's own.
struct CConnectPageSources {
    CQuillConnectTable* table = nullptr;
    IProcessNames* processes = nullptr;
    ICountryLookup* countries = nullptr;
    CQuillHostCache* hostCache = nullptr;
    CQuillResolver* resolver = nullptr;
    IConnectNotifier* notifier = nullptr;
};

class CConnectPage : public CPageBase, public IConnectListener, public IResolveListener {
    Q_OBJECT
public:
    // Columns of the list: the row texts' own, then the traffic and namespace columns.
    enum Column {
        kColProtocol = kConnectColProtocol,
        kColLocalAddress = kConnectColLocalAddress,
        kColLocalPort = kConnectColLocalPort,
        kColRemoteAddress = kConnectColRemoteAddress,
        kColRemotePort = kConnectColRemotePort,
        kColState = kConnectColState,
        kColProcess = kConnectColProcess,
        kColCountry = kConnectColCountry,
        kColPid = kConnectColPid,
        kColHostName = kConnectColHostName,
        kColFirstSeen = kConnectColFirstSeen,
        kColumnCount = kConnectColumnCount
    };
    static constexpr int kHoldTickMs = 1000;

    explicit CConnectPage(QWidget* parent = nullptr, CConnectPageSources sources = {});
    ~CConnectPage() override;

    // The log page's listener, handed every new, changed and closed record.
    void SetLogListener(IConnectListener* listener) { m_log = listener; }
    // Add to Rules (hide false) and Hide (hide true) with the selected record.
    void SetRuleHandler(std::function<void(const CConnection&, bool hide)> handler) { m_ruleHandler = std::move(handler); }

    CQuillConnectTable& Table() const { return m_table; }
    CExtReportCtrl* List() const { return m_list; }
    CConnectPropertyBar* PropertyBar() const { return m_propertyBar; }
    QLineEdit* FilterBox() const { return m_filter; }
    CNamespaceSelector* Namespaces() const { return m_namespaces; }
    // The Namespace column, shown while every namespace is read.
    int NamespaceColumn() const;
    const CProcessIconCache& Icons() const { return *m_icons; }
    // The optional traffic columns, from kColumnCount on.
    CTrafficColumnsView* TrafficColumns() const { return m_traffic; }
    // The record of the row the user sees selected (the selection mark), or null.
    CConnection* SelectedRecord() const;
    // The record shown in a row of the list (as sorted and filtered), or null.
    CConnection* RecordOfRow(int row) const;
    // The shown row of a record, or -1.
    int RowOfRecord(const CConnection& record) const;
    // The list's rows, one per record the view shows, in the table's order.
    CRecordModel& Rows() const { return *m_rows; }
    bool PropertyBarShown() const;
    time_t LastRefresh() const { return m_lastRefresh; }

    // IConnectListener
    void OnConnectionAdded(CConnection& record) override;
    void OnConnectionChanged(CConnection& record) override;
    void OnConnectionClosed(CConnection& record) override;
    void OnRuleMatched(CConRule& rule, CConnection& record) override;
    void OnRulesChanged() override;
    void OnConnectionRemoved(CConnection& record) override;
    // IResolveListener: any thread.
    void OnResolved(const CIpAddress& address) override;

    void OnRefresh() override;
    void OnOptions() override;
    bool IsCommandEnabled(int command) const override;
    bool IsCommandChecked(int command) const override;
    void OnCommand(int command) override;
    // Send Remote Address to: a record is selected and it is not listening.
    bool IsSendEnabled() const;
    // Terminate Process: a record with an owning process is selected.
    bool IsTerminateEnabled() const;
    // Terminate Process of the menu and the property bar: asks the user to
    // confirm with the process's name and pid, checks the rights; a failure
    // is shown.
    void TerminateProcess(int32_t pid);
    // Copy of the menu: the column (all fields for -1) of every selected row.
    void CopyCell(CExtReportCtrl* list, int column) override;
    // Keeps rows in place while a context menu is open or a button is held.
    CListHold& RowHold() const { return *m_rowHold; }

    // The one-second hold tick (timer 2).
    void OnHoldTick();
    // The filter box changed.
    void ApplyFilter(const QString& text);
    // The namespace selector changed: the list shows the chosen namespaces
    // from now on; a failure is shown and the program's own is shown again.
    // The monitor (rules, log, popups) goes on as it was: it covers this
    // system, or every namespace with the MonitorAllNamespaces setting.
    void SelectNamespaces(platform::NamespaceSelection selection);
    // The switches of the status bar and the menu.
    void ToggleAutoRefresh();
    void ToggleLogging();
    void ToggleProperties();
    void ShowPropertyBar(bool show);

signals:
    // Counts, switches or the refresh time changed.
    void statusChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a row shows of its record: texts, raw values, icons and colours.
    CRecordRow RowContent(const CConnection& record) const;
    CConnection* RecordOfKey(CRecordModel::Key key) const;
    // Gives the record a row after its nearest shown predecessor (or at the
    // top). Rows of records that follow one another in a pass are put in
    // together (FlushNewRows), so a first pass of many thousands is one insertion.
    void InsertRow(CConnection& record);
    void FlushNewRows();
    // Texts, raw values and colours of the record's row again (if it has one).
    void UpdateRow(const CConnection& record);
    void RemoveRow(const CConnection& record);
    // Calls `visit` with the record of every row, in list order; rows may go meanwhile.
    void ForEachRowRecord(const std::function<void(CConnection&)>& visit);
    void RunRules(CConnection& record);
    // Starts the record's highlight (new) or closed time.
    void Hold(CConnection& record);
    void LookUpNew(CConnection& record);
    void OnHostsResolved();
    // The row texts with the current settings and language.
    void MakeRowTexts();
    // The state cell of a record's row, after its state changed.
    void StartTimers();
    // Does what a hold of the rows kept back: missed ticks, the refresh, host names.
    void OnRowHoldReleased();
    bool ConfirmTerminate(int32_t pid);
    void ShowContextMenu(const QPoint& position);
    void OnRowSelected();
    void CloseSelected();
    void RestoreSplitter();
    // Rows for the records of the namespaces the view shows, none for the others.
    void ShowViewedRecords();
    // The records the monitor covers (rules, host names) that the view does not show.
    std::vector<CConnection*> MonitoredOutOfView() const;
    // Has the table's monitor cover what the MonitorAllNamespaces setting says.
    void ApplyMonitorScope(bool showFailure);

    CQuillConnectTable& m_table;
    CQuillHostCache& m_hostCache;
    CQuillResolver& m_resolver;
    ICountryLookup& m_countries;
    std::unique_ptr<IProcessNames> m_ownProcesses;
    IProcessNames& m_processes;
    std::unique_ptr<CSystemRuleServices> m_ruleServices;
    std::unique_ptr<CConRuleActions> m_ruleActions;
    std::unique_ptr<CProcessIconCache> m_icons;

    CRecordModel* m_rows = nullptr;
    CExtReportCtrl* m_list = nullptr;
    CConnectPropertyBar* m_propertyBar = nullptr;
    CTrafficColumnsView* m_traffic = nullptr;
    QSplitter* m_splitter = nullptr;
    QLineEdit* m_filter = nullptr;
    CNamespaceSelector* m_namespaces = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_holdTimer = nullptr;
    CListHold* m_rowHold = nullptr;
    bool m_refreshDue = false;     // a refresh came while the rows were held
    int m_ticksDue = 0;            // hold ticks that came while the rows were held
    bool m_namesDue = false;       // host names came while the rows were held

    IConnectListener* m_log = nullptr;
    std::function<void(const CConnection&, bool)> m_ruleHandler;
    QString m_filterText;
    // New rows waiting to go in together, after the row of m_newRowsAfter.
    std::vector<std::pair<CRecordModel::Key, CRecordRow>> m_newRows;
    std::optional<CRecordModel::Key> m_newRowsAfter;
    const CConnection* m_lastNewRecord = nullptr;
    bool m_refilling = false;
    // The next pass follows a change of namespaces: the records it brings in
    // were there before, so they are neither highlighted nor logged as new.
    bool m_namespacesChanged = false;
    bool m_pidAvailable = false;
    bool m_splitterRestored = false;
    time_t m_lastRefresh = 0;
    std::unique_ptr<CConnectionRowTexts> m_rowTexts;
    // The table's records this page was told of, by id (the rows' keys);
    // a record leaves when the table removes it.
    std::unordered_map<int32_t, CConnection*> m_records;
    // Ids of records whose highlight or closed time runs (the hold tick looks at these only).
    std::unordered_set<int32_t> m_held;

    // Addresses the resolver finished, waiting for the user-interface thread.
    std::mutex m_resolvedLock;
    std::unordered_set<CIpAddress, CIpAddressHash> m_resolved;
    bool m_resolvedPosted = false;
};
