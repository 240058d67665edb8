/*
 * Connects the process's connection table to the connections list. The table's added, changed,
 * closed and removed callbacks become rows of a record model shown by a report control. New
 * records get lookups for process, country and host name, and rules are run on each record under
 * the table's rule lock; monitored records are passed on to the log listener. New rows are
 * gathered into runs and inserted together, and each other row change first flushes the pending
 * run. A refresh timer and a hold timer drive the table. While the list is held by the user,
 * refreshes, hold ticks and host-name answers are only noted, and they are replayed on release.
 */
#include "netstat/ui/ConnectPage.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QMenu>
#include <QMessageBox>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>
#include <utility>

#include "app/DiagnosticLog.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/AdminRights.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ListHold.h"
#include "controls/RecordProxy.h"
#include "controls/RowColors.h"
#include "core/QuillException.h"
#include "names/HostCache.h"
#include "names/Resolver.h"
#include "netstat/ConnectionFields.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/TrafficColumns.h"
#include "netstat/ui/ConnectPropertyPages.h"
#include "netstat/ui/CountryLookup.h"
#include "netstat/ui/NamespaceSelector.h"
#include "netstat/ui/ConnectNotifyPage.h"
#include "netstat/ui/ProcessIcons.h"
#include "netstat/ui/TrafficColumnsView.h"
#include "netstat/ProcessNameCache.h"
#include "platform/process/ProcessInfo.h"


namespace {
constexpr const char* kInitFunction = "CConnectPage::OnInitDialog";
constexpr const char* kRefreshFunction = "CConnectPage::OnRefresh";

CNetStatSettings& NetStat() { return AppSettings().NetStat; }
CGeneralSettings& General() { return AppSettings().General; }

QString Text(const std::string& text) { return QString::fromStdString(text); }

// IPv4 addresses (IPv4-mapped ones among them) before IPv6 addresses, each
// by all its bytes: the family, then the address in network order.
QByteArray AddressSortKey(const CIpAddress& address) {
    const CIpAddress plain = address.Unmapped();
    QByteArray key(1, plain.IsIpv6() ? '\1' : '\0');
    key.append(reinterpret_cast<const char*>(plain.address.data()), plain.IsIpv6() ? 16 : 4);
    return key;
}

// The id is stored as 32 unsigned bits; RecordOfKey casts back through int32_t, so negative ids
// map back to the same record.
CRecordModel::Key KeyOf(const CConnection& record) { return CRecordModel::Key(uint32_t(record.id)); }

// What decides a connection's row colours: new, closed, and a matching rule's
// colours (MonitoredRowStyle orders them and fits them to the palette).
CRowStyle ConnectionRowStyle(const CConnection& record, const QPalette& palette) {
    // A rule's colours and bold type count only while record.selected is set. The new and closed
    // tints come from the general colour settings.
    CRowColorSource source;
    if (record.status == kStatusNew) source.newTint = General().clrNew.Get();
    if (record.selected && record.backColorOn) source.ruleBack = record.backColor;
    if (record.selected && record.textColorOn) source.ruleText = record.textColor;
    if (record.status == kStatusClosed) source.closedTint = General().clrOld.Get();
    source.bold = record.selected && record.bold;
    return MonitoredRowStyle(palette, source);
}
}  // namespace

// Each source left null falls back to the process-wide instance. When no process cache is given,
// the page owns one in m_ownProcesses and m_processes refers to it.
CConnectPage::CConnectPage(QWidget* parent, CConnectPageSources sources)
    : CPageBase(0, parent),
      m_table(sources.table ? *sources.table : CQuillConnectTable::GetInstance()),
      m_hostCache(sources.hostCache ? *sources.hostCache : CQuillHostCache::GetInstance()),
      m_resolver(sources.resolver ? *sources.resolver : CQuillResolver::GetInstance()),
      m_countries(sources.countries ? *sources.countries : SystemCountryLookup()),
      m_ownProcesses(sources.processes ? nullptr : std::make_unique<CProcessNameCache>()),
      m_processes(sources.processes ? *sources.processes : *m_ownProcesses),
      m_icons(std::make_unique<CProcessIconCache>()) {
    setObjectName(QStringLiteral("connections"));
    setWindowTitle(TrPlain(IDS_REPORT_CONNECTIONS));
    // Read once: the row texts, the process column, the property bar and the terminate command all
    // use this value.
    m_pidAvailable = m_table.PidAvailable();
    MakeRowTexts();
    m_ruleServices = std::make_unique<CSystemRuleServices>(m_table, sources.notifier ? *sources.notifier
                                                                                     : GetConnectNotifier());
    m_ruleActions = std::make_unique<CConRuleActions>(m_ruleServices->Services());
    // An empty wave file is passed when sound is switched off.
    m_ruleActions->SetWaveFile(General().PlaySound.Get() ? General().WaveFile.Get() : std::string());

    Log(kInitFunction, "# Prepare connection form");
    m_rows = new CRecordModel(this);
    m_list = new CExtReportCtrl(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->SetRecordModel(m_rows);
    const Qt::Alignment left = Qt::AlignLeft;
    // Default widths fit the usual texts of each column at today's font sizes.
    QVector<CListColumn> columns{{TrPlain(IDS_COL_PROTOCOL), 40, left},
                        {TrPlain(IDS_COL_LOCAL_ADDRESS), 110, left},
                        {TrPlain(IDS_COL_LOCAL_PORT), 70, left},
                        {TrPlain(IDS_COL_REMOTE_ADDRESS), 120, left},
                        {TrPlain(IDS_COL_REMOTE_PORT), 80, left},
                        {TrPlain(IDS_COL_STATE), 100, Qt::AlignHCenter},
                        {TrPlain(IDS_COL_PROCESS), 140, left},
                        {TrPlain(IDS_COL_COUNTRY), 120, left},
                        {TrPlain(IDS_COL_PID), 55, Qt::AlignRight},
                        {TrPlain(IDS_COL_HOST_NAME), 160, left},
                        {TrPlain(IDS_COL_FIRST_SEEN), 80, left}};
    // Own columns come first, then the traffic columns, then the namespace column.
    // NamespaceColumn() relies on this order (kColumnCount + kTrafficColumnCount).
    m_list->SetColumns(columns + CTrafficColumnsView::Columns() +
                       QVector<CListColumn>{{TrPlain(IDS_COL_NAMESPACE), 120, left}});
    m_list->EnablePersistence(QString::fromLatin1(SettingsNames::kNetStat),
                              QString::fromLatin1(SettingsNames::kColumnsWidth),
                              QString::fromLatin1(SettingsNames::kColumnsOrder));
    // Without process ids the process column carries nothing, so it is hidden.
    if (!m_pidAvailable) m_list->setColumnHidden(kColProcess, true);
    // The traffic view gets a resolver from row key to record, so it can fill its columns for any
    // row.
    m_traffic = new CTrafficColumnsView(*m_list, m_table, kColumnCount,
                                        [this](CRecordModel::Key key) -> const CConnection* { return RecordOfKey(key); }, this);
    connect(m_traffic, &CTrafficColumnsView::refreshWanted, this, &CConnectPage::OnRefresh);
    AddList(m_list);

    m_propertyBar = new CConnectPropertyBar(m_pidAvailable, m_countries, *m_icons, this);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_propertyBar);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setChildrenCollapsible(false);
    m_propertyBar->setVisible(NetStat().ShowProperty.Get() != 0);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setClearButtonEnabled(true);
    auto* filterLabel = new QLabel(Tr(IDS_CONNECT_FILTER) + QLatin1Char(':'), this);
    filterLabel->setBuddy(m_filter);
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(4, 0, 4, 0);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);
    m_namespaces = new CNamespaceSelector(this);
    auto* namespaceLabel = new QLabel(Tr(IDS_COL_NAMESPACE) + QLatin1Char(':'), this);
    namespaceLabel->setBuddy(m_namespaces);
    filterRow->addSpacing(8);
    filterRow->addWidget(namespaceLabel);
    filterRow->addWidget(m_namespaces);
    // The namespace column stays hidden until every namespace is viewed (see SelectNamespaces).
    m_list->setColumnHidden(NamespaceColumn(), true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(filterRow);
    layout->addWidget(m_splitter, 1);

    // The hold tells when the user is busy with the list; its release replays what was put off
    // meanwhile (OnRowHoldReleased).
    m_rowHold = new CListHold(m_list);
    connect(m_rowHold, &CListHold::released, this, &CConnectPage::OnRowHoldReleased);
    connect(m_filter, &QLineEdit::textChanged, this, &CConnectPage::ApplyFilter);
    // The filter is reached first: by Ctrl+F from anywhere on the page, and
    // before the list in the tab order.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });
    setTabOrder(m_filter, m_namespaces);
    setTabOrder(m_namespaces, m_list);
    connect(m_namespaces, &CNamespaceSelector::selectionChanged, this, &CConnectPage::SelectNamespaces);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CConnectPage::ShowContextMenu);
    // A mouse press moves the current row before it selects: only the selection
    // model's own signal comes when both are final.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CConnectPage::OnRowSelected);
    connect(m_list, &CExtReportCtrl::rowActivated, this, [this] {
        if (!PropertyBarShown()) ShowPropertyBar(true);
        OnRowSelected();
    });
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        // The position is stored only while the bar is visible.
        if (m_propertyBar->isVisible()) NetStat().SplitterPos.Set(m_splitter->sizes().value(0));
    });
    connect(m_propertyBar, &CConnectPropertyBar::closeRequested, this, [this] { ShowPropertyBar(false); });
    connect(m_propertyBar, &CConnectPropertyBar::sendIp, this, &CPageBase::sendIp);
    connect(m_propertyBar, &CConnectPropertyBar::terminateRequested, this, &CConnectPage::TerminateProcess);
    // When a process icon becomes available, every row whose executable path matches gets the new
    // icon in its process column.
    connect(m_icons.get(), &CProcessIconCache::iconChanged, this, [this](const QString& path) {
        const std::string executable = path.toStdString();
        ForEachRowRecord([&](CConnection& record) {
            if (record.processPath == executable) m_rows->SetIcon(KeyOf(record), kColProcess, m_icons->Icon(executable));
        });
    });

    Log(kInitFunction, "  register resolver");
    m_hostCache.Find(CIpAddress::FromText("127.0.0.1"));
    // The listener is removed again in the destructor.
    m_resolver.AddListener(this);

    Log(kInitFunction, "  init connect manager");
    m_table.SetConvertPort(NetStat().ConvertPort.Get() != 0);
    m_table.SetListener(this);
    m_table.SetShowUdp(NetStat().ShowUdp.Get() != 0);
    // The selector starts at this system, whatever an earlier page chose.
    m_table.SelectNamespaces({});
    // Passing false means a failure here is only logged, not shown in a dialog.
    ApplyMonitorScope(false);
    // Records an earlier page of this table showed come back as rows (the
    // table is the process's; a page made again must not start empty).
    m_refilling = true;
    // With m_refilling set, OnConnectionAdded treats each replayed record as not new: it does no
    // lookup, writes no log line and starts no new highlight. InsertRow keeps the hold a record
    // still has.
    m_table.ReplayShown();
    FlushNewRows();
    m_refilling = false;

    m_refreshTimer = new QTimer(this);
    m_holdTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &CConnectPage::OnRefresh);
    connect(m_holdTimer, &QTimer::timeout, this, &CConnectPage::OnHoldTick);

    Log(kInitFunction, "  refresh");
    // One refresh fills the list before the timers start.
    OnRefresh();
    Log(kInitFunction, "  refresh done");
    StartTimers();
    Log(kInitFunction, "# Done.");
}

CConnectPage::~CConnectPage() {
    // No answer reaches the page after this; one already queued is dropped with the page.
    m_resolver.RemoveListener(this);
    // No table callbacks reach the page once it is destroyed.
    m_table.SetListener(nullptr);
}

// ---- lookups and rows ------------------------------------------------------------

CConnection* CConnectPage::RecordOfKey(CRecordModel::Key key) const {
    // The map points at records owned by the table; an id with no entry yields null.
    auto it = m_records.find(int32_t(uint32_t(key)));
    return it == m_records.end() ? nullptr : it->second;
}

CConnection* CConnectPage::RecordOfRow(int row) const {
    const std::optional<CRecordModel::Key> key = m_list->KeyOfRow(row);
    return key ? RecordOfKey(*key) : nullptr;
}

int CConnectPage::RowOfRecord(const CConnection& record) const { return m_list->RowOfKey(KeyOf(record)); }

CConnection* CConnectPage::SelectedRecord() const {
    const std::optional<CRecordModel::Key> key = m_list->SelectedKey();
    return key ? RecordOfKey(*key) : nullptr;
}

void CConnectPage::MakeRowTexts() {
    // Rebuilt with the current "not available" text, timestamp format and pid flag. OnOptions
    // calls it again.
    m_rowTexts = std::make_unique<CConnectionRowTexts>(
        m_table, CConnectionTextFormat{GetString(IDS_NOT_AVAILABLE), General().TimestampFormat.Get(), m_pidAvailable});
}

// The texts come from the row formatter and are padded to NamespaceColumn()+1, so every own,
// traffic and namespace column has a cell. raw holds the values the columns sort by.
CRecordRow CConnectPage::RowContent(const CConnection& record) const {
    CRecordRow row;
    const int columns = NamespaceColumn() + 1;
    row.texts.reserve(columns);
    for (const std::string& text : m_rowTexts->Row(record)) row.texts << Text(text);
    row.texts.resize(columns);
    row.raw.resize(columns);
    QVariant* raw = row.raw.data();
    raw[kColProtocol] = record.protocol;
    raw[kColLocalAddress] = AddressSortKey(record.localAddress);
    // Ports are kept in network byte order; ntohs makes them sort numerically. Without it, on a
    // little-endian host port 256 (bytes 01 00) would read as 1 and sort before port 80.
    raw[kColLocalPort] = uint32_t(ntohs(record.localPort));
    raw[kColRemoteAddress] = AddressSortKey(record.remoteAddress);
    raw[kColRemotePort] = uint32_t(ntohs(record.remotePort));
    raw[kColState] = ShownState(record);
    // Process and host names sort by their text without regard to case.
    raw[kColCountry] = row.texts[kColCountry];  // country names: case-sensitive
    raw[kColPid] = uint32_t(record.pid);
    raw[kColFirstSeen] = record.firstSeen;
    m_traffic->FillRow(row, record);
    // The namespace label is filled only while every namespace is viewed; otherwise the cell stays
    // empty under its hidden column.
    if (m_table.GetNamespaceSelection().kind == platform::NamespaceSelection::kAll) {
        row.texts[NamespaceColumn()] = Text(m_namespaces->Labels().Of(record.netns));
        row.raw[NamespaceColumn()] = row.texts[NamespaceColumn()];
    }
    row.icons.resize(kColCountry + 1);
    // A record without a pid asks the icon cache for the empty path.
    if (m_pidAvailable) row.icons[kColProcess] = m_icons->Icon(record.pid == 0 ? "" : record.processPath);
    row.icons[kColCountry] = m_countries.Flag(record.countryCode);
    row.style = ConnectionRowStyle(record, m_list->palette());
    return row;
}

void CConnectPage::InsertRow(CConnection& record) {
    m_records[record.id] = &record;
    // A replayed record keeps what is left of its highlight or closed time,
    // which the hold tick goes on counting (this page may be new).
    if (record.status == kStatusNew && !m_refilling)
        Hold(record);
    else if (record.status != kStatusNormal)
        m_held.insert(record.id);
    // After the nearest predecessor the list shows: one of a namespace out of
    // view or hidden by a rule has no row.
    const CConnection* predecessor = record.predecessor;
    while (predecessor && !(predecessor->flags & kFlagShown)) predecessor = predecessor->predecessor;
    // Consecutive records whose nearest shown predecessor is the record inserted just before form
    // one run. Example: A, then B after A, then C after B go in with a single InsertRun after A's
    // anchor. Any other predecessor flushes the run and starts a new one after that predecessor,
    // or at the top when there is none.
    if (m_newRows.empty() || predecessor != m_lastNewRecord) {
        FlushNewRows();
        m_newRowsAfter = predecessor ? std::optional<CRecordModel::Key>(KeyOf(*predecessor)) : std::nullopt;
    }
    m_newRows.emplace_back(KeyOf(record), RowContent(record));
    m_lastNewRecord = &record;
}

void CConnectPage::FlushNewRows() {
    if (m_newRows.empty()) return;
    // The run is moved out, leaving m_newRows empty. Every other row change calls this first, so
    // the model never sees an update or removal for a key that is still pending.
    m_rows->InsertRun(m_newRowsAfter, std::exchange(m_newRows, {}));
    m_newRowsAfter.reset();
    m_lastNewRecord = nullptr;
}

void CConnectPage::UpdateRow(const CConnection& record) {
    FlushNewRows();
    // Records without a row (hidden, out of view or filtered out of the run) are skipped.
    if (m_rows->Contains(KeyOf(record))) m_rows->Update(KeyOf(record), RowContent(record));
}

void CConnectPage::RemoveRow(const CConnection& record) {
    FlushNewRows();
    m_rows->Remove(KeyOf(record));
}

// The keys are copied before any visit, because a visit may remove rows and shift the row indexes.
void CConnectPage::ForEachRowRecord(const std::function<void(CConnection&)>& visit) {
    FlushNewRows();
    std::vector<CRecordModel::Key> keys;
    keys.reserve(m_rows->RowCount());
    for (int row = 0; row < m_rows->RowCount(); ++row) keys.push_back(m_rows->KeyAt(row));
    for (CRecordModel::Key key : keys)
        if (CConnection* record = RecordOfKey(key)) visit(*record);
}

int CConnectPage::NamespaceColumn() const { return int(kColumnCount) + int(kTrafficColumnCount); }

// ReplaceRule holds the same lock while it copies a rule.
void CConnectPage::RunRules(CConnection& record) {
    Quill::CAutoLock lock(m_table.RuleLock());
    m_table.MatchRules(record);
}

void CConnectPage::LookUpNew(CConnection& record) {
    // Process fields are filled only when pids are available.
    if (m_pidAvailable) FillProcessFields(record, m_processes, GetString(IDS_NOT_AVAILABLE));
    // A listening socket has no remote end, so country and host lookups stop here.
    if (record.state == kStateListen) return;
    // A dual-stack socket's IPv4 peer is named and placed by its IPv4 address.
    const CIpAddress remote = record.remoteAddress.Unmapped();
    // The country is set only for TCP records, and only when country data is loaded.
    if (record.IsTcp() && m_countries.HasData()) {
        record.countryCode = m_countries.Code(remote);
        record.countryName = m_countries.Name(record.countryCode);
    }
    record.hostName = m_hostCache.Find(remote);
    // A cache miss sends a request only when resolving is on; the answer comes back through
    // OnResolved.
    if (record.hostName.empty() && NetStat().Resolve.Get() != 0) m_resolver.AddRequest(remote);
}

// ---- the table's listener -----------------------------------------------------------

void CConnectPage::OnConnectionAdded(CConnection& record) {
    m_records[record.id] = &record;
    // A record shown again (filter, rules) was looked up and logged when it was new.
    bool isNew = record.status == kStatusNew && !m_refilling;
    if (isNew) LookUpNew(record);
    // Records of another namespace that a change of what is read brings in
    // were there before: neither highlighted nor logged as new. This
    // system's namespace is always read, so its new records are new.
    if (isNew && m_namespacesChanged && record.netns != 0) {
        record.status = kStatusNormal;
        isNew = false;
    }
    // Rules run for every added record, replayed ones too, so hiding and styling follow the
    // current rules.
    RunRules(record);
    // Only a new, monitored record reaches the log, and only when a log listener is set.
    if (isNew && m_log && m_table.IsMonitored(record)) m_log->OnConnectionAdded(record);
    if ((record.flags & kFlagHidden) || !m_table.InView(record)) {
        // The highlight time of a new record runs whether it is shown or not.
        if (isNew) Hold(record);
        record.flags &= ~kFlagShown;
        return;
    }
    record.flags |= kFlagShown;
    InsertRow(record);
}

// The order is the state hook of the rule actions, then the rules, then the log, then the row. A
// record out of view still runs its rules and is logged, but no row is touched.
void CConnectPage::OnConnectionChanged(CConnection& record) {
    CConRuleActions::OnRecordStateChanged(record);
    RunRules(record);
    if (m_log && m_table.IsMonitored(record)) m_log->OnConnectionChanged(record);
    if (!m_table.InView(record)) return;
    // A shown row is removed if a rule now hides it, and updated otherwise.
    if (record.flags & kFlagShown) {
        if (record.flags & kFlagHidden) {
            RemoveRow(record);
            record.flags &= ~kFlagShown;
            return;
        }
        UpdateRow(record);
        return;
    }
    if (record.flags & kFlagHidden) return;
    // A record in view with no row and not hidden gets one, for example when a rule no longer
    // hides it.
    InsertRow(record);
    record.flags |= kFlagShown;
}

void CConnectPage::OnConnectionClosed(CConnection& record) {
    CConRuleActions::OnRecordStateChanged(record);
    RunRules(record);
    // A closed record in view that has neither a row nor the hidden flag gets a row, so its
    // closing is seen.
    if (m_table.InView(record) && !(record.flags & (kFlagHidden | kFlagShown))) {
        InsertRow(record);
        record.flags &= ~kFlagHidden;
        record.flags |= kFlagShown;
    }
    UpdateRow(record);
    // The closed time starts; OnHoldTick removes the row once it runs out.
    Hold(record);
    if (m_log && m_table.IsMonitored(record)) m_log->OnConnectionClosed(record);
}

void CConnectPage::OnRuleMatched(CConRule& rule, CConnection& record) { m_ruleActions->Apply(rule, record); }

void CConnectPage::OnRulesChanged() {
    // Painting is paused while every row reruns its rules and is restyled.
    m_list->setUpdatesEnabled(false);
    ForEachRowRecord([this](CConnection& record) {
        RunRules(record);
        // Rows a changed rule now hides are removed; every other row gets its style again.
        if (record.flags & kFlagHidden) {
            record.flags &= ~kFlagShown;
            RemoveRow(record);
            return;
        }
        record.flags |= kFlagShown;
        m_rows->SetStyle(KeyOf(record), ConnectionRowStyle(record, m_list->palette()));
    });
    m_list->setUpdatesEnabled(true);
    // The view may show them again.
    for (CConnection* record : MonitoredOutOfView()) RunRules(*record);
    emit statusChanged();
}

std::vector<CConnection*> CConnectPage::MonitoredOutOfView() const {
    std::vector<CConnection*> records;
    const platform::NamespaceSelection& view = m_table.GetNamespaceSelection();
    // Every namespace viewed, or this system's alone with the monitor on it alone: none.
    if (view.kind == platform::NamespaceSelection::kAll ||
        (view.kind == platform::NamespaceSelection::kOwn && !m_table.GetMonitorAllNamespaces()))
        return records;
    Quill::CAutoLock lock(m_table.ListLock());
    // Both the TCP and the UDP lists are walked while the table's list lock is held.
    for (const CConnectionList* list : {&m_table.GetTcpList(), &m_table.GetUdpList()})
        for (const CConnection& record : *list)
            if (!m_table.InView(record) && m_table.IsMonitored(record))
                records.push_back(const_cast<CConnection*>(&record));
    return records;
}

void CConnectPage::OnConnectionRemoved(CConnection& record) {
    // The record is dropped from the held set, its row and the id map, so RecordOfKey returns null
    // for it from now on.
    m_held.erase(record.id);
    RemoveRow(record);
    m_records.erase(record.id);
    record.flags &= ~kFlagShown;
}

// ---- host names ------------------------------------------------------------------------

void CConnectPage::OnResolved(const CIpAddress& address) {
    // The set is guarded by a mutex and the apply step is posted with a queued connection, so this
    // may be called off the GUI thread.
    std::lock_guard<std::mutex> lock(m_resolvedLock);
    m_resolved.insert(address);
    // Only the first answer of a batch posts. Example: three answers before the event loop runs
    // give one post and one walk that applies all three.
    if (m_resolvedPosted) return;
    m_resolvedPosted = true;
    // Answers that arrive together are applied in one walk over the rows.
    QMetaObject::invokeMethod(this, &CConnectPage::OnHostsResolved, Qt::QueuedConnection);
}

void CConnectPage::OnHostsResolved() {
    if (m_rowHold->IsHeld()) {
        // m_resolvedPosted stays true, so later answers only join the set without posting again;
        // the release replays this call.
        m_namesDue = true;  // a name can hide a row
        return;
    }
    std::unordered_set<CIpAddress, CIpAddressHash> resolved;
    {
        std::lock_guard<std::mutex> lock(m_resolvedLock);
        // Swapped out under the lock; the walk then runs without it, so new answers can arrive
        // meanwhile. Clearing the flag lets the next answer post again.
        resolved.swap(m_resolved);
        m_resolvedPosted = false;
    }
    ForEachRowRecord([&](CConnection& record) {
        const CIpAddress remote = record.remoteAddress.Unmapped();
        // Only TCP rows whose unmapped remote address was answered get the new name.
        if (!record.IsTcp() || !resolved.count(remote)) return;
        record.hostName = m_hostCache.Find(remote);
        CConRuleActions::OnRecordResolved(record);
        RunRules(record);
        if (record.flags & kFlagHidden) {
            record.flags &= ~kFlagShown;
            RemoveRow(record);
            return;
        }
        UpdateRow(record);
    });
    // Monitored records out of view get their names and rules too, but no row.
    for (CConnection* record : MonitoredOutOfView()) {
        const CIpAddress remote = record->remoteAddress.Unmapped();
        if (!record->IsTcp() || !resolved.count(remote)) continue;
        record->hostName = m_hostCache.Find(remote);
        CConRuleActions::OnRecordResolved(*record);
        RunRules(*record);
    }
}

// ---- refresh, hold tick, filter, options ---------------------------------------------------

void CConnectPage::OnRefresh() {
    // Nothing is read while the connections tool is switched off.
    if (CXmlSettings::GetInstance().IsToolEnabled(kToolConnections) == 0) return;
    if (m_rowHold->IsHeld()) {
        // Replayed by OnRowHoldReleased.
        m_refreshDue = true;
        return;
    }
    m_processes.NewPass();
    try {
        m_table.Refresh();
        // The flag is cleared after every pass, failed or not. Only the first pass after a change
        // of namespaces treats other namespaces' records as already there.
        m_namespacesChanged = false;
    } catch (const CQuillException& error) {
        m_namespacesChanged = false;
        FlushNewRows();  // the rows of what the pass read before it failed
        Log(kRefreshFunction, "  error = %d", int(error.GetCode()));
        return;
    }
    FlushNewRows();
    // The traffic columns are filled after the new rows are in the model.
    m_traffic->FillAll();
    m_lastRefresh = std::time(nullptr);
    emit statusChanged();
}

void CConnectPage::Hold(CConnection& record) {
    // The hold starts at the Highlight setting; OnHoldTick takes a hold at or below zero as run
    // out.
    record.hold = NetStat().Highlight.Get();
    m_held.insert(record.id);
}

void CConnectPage::OnHoldTick() {
    if (m_rowHold->IsHeld()) {
        // Each missed tick is counted and replayed one by one on release, so no highlight or
        // closed time is lost.
        ++m_ticksDue;  // closed rows go once the user lets go
        return;
    }
    m_table.Tick(kHoldTickMs);
    // Only held records can run out; the rest of a long list is not walked.
    FlushNewRows();
    for (auto it = m_held.begin(); it != m_held.end();) {
        auto found = m_records.find(*it);
        // Ids whose record has left the id map are dropped from the set.
        if (found == m_records.end()) {
            it = m_held.erase(it);
            continue;
        }
        CConnection& record = *found->second;
        // Run out is at or below zero: a hold of 0 (no highlight time) ends at the first tick.
        if (record.hold > 0) {
            ++it;
            continue;
        }
        // A new record turns normal and loses its highlight; a closed record loses its row. Either
        // way it leaves the set.
        if (record.status == kStatusNew) {
            record.status = kStatusNormal;
            m_rows->SetStyle(KeyOf(record), ConnectionRowStyle(record, m_list->palette()));
        } else if (record.status == kStatusClosed) {
            record.flags &= ~kFlagShown;
            m_rows->Remove(KeyOf(record));  // the table purges the record next
        }
        it = m_held.erase(it);
    }
    m_table.PurgeClosed();
}

void CConnectPage::ApplyFilter(const QString& text) {
    // Pending rows go in first, so the new filter covers them too.
    FlushNewRows();
    m_filterText = text;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A row shows when one of the list's own columns holds the text (case counts).
    CRecordProxy::Filter filter;
    if (!text.isEmpty()) {
        filter = [text](const CRecordModel& rows, int row) {
            // Only the own columns are searched; traffic and namespace cells never match. An empty
            // text leaves the filter empty.
            for (int column = 0; column < kColumnCount; ++column)
                if (rows.Text(row, column).contains(text, Qt::CaseSensitive)) return true;
            return false;
        };
    }
    m_list->SetRowFilter(std::move(filter));
    QApplication::restoreOverrideCursor();
    // The selected row may now be filtered out, so the property bar and command states are brought
    // up to date.
    OnRowSelected();
}

void CConnectPage::SelectNamespaces(platform::NamespaceSelection selection) {
    // On failure the error is shown, and both the selector and the table return to this system
    // alone.
    if (const int error = m_table.SelectNamespaces(selection)) {
        ShowSystemError(Tr(IDS_NAMESPACE_FAILED), error);
        m_namespaces->ResetToOwn();
        selection = {};
        m_table.SelectNamespaces(selection);
    }
    // The namespace column is shown only while every namespace is viewed.
    m_list->setColumnHidden(NamespaceColumn(), selection.kind != platform::NamespaceSelection::kAll);
    // While every namespace is monitored, every one is read already: a new
    // record is new whatever the view.
    m_namespacesChanged = !m_table.GetMonitorAllNamespaces();
    // The rows are rebuilt from the records already there; the refresh then reads the new view.
    ShowViewedRecords();
    OnRefresh();
}

void CConnectPage::ShowViewedRecords() {
    // Only the rows follow the view: records, their rules and the log stay as they are.
    m_refilling = true;
    m_list->setUpdatesEnabled(false);
    // The selected rows the new view still shows stay selected.
    const std::vector<CRecordModel::Key> selected = m_list->SelectedKeys();
    const std::optional<CRecordModel::Key> current = m_list->SelectedKey();
    // The pending run is dropped along with every row, since all rows are built again below.
    m_newRows.clear();
    m_rows->Clear();
    std::vector<CConnection*> viewed;
    {
        Quill::CAutoLock lock(m_table.ListLock());
        for (const CConnectionList* list : {&m_table.GetTcpList(), &m_table.GetUdpList()}) {
            for (const CConnection& record : *list) {
                auto& shown = const_cast<CConnection&>(record);
                shown.flags &= ~kFlagShown;
                // Records are gathered under the list lock and inserted after it is released.
                // Every record first loses its shown flag, and only those in view and not hidden
                // get it back.
                if (m_table.InView(record) && !(record.flags & kFlagHidden)) viewed.push_back(&shown);
            }
        }
    }
    for (CConnection* record : viewed) {
        record->flags |= kFlagShown;
        InsertRow(*record);
    }
    FlushNewRows();
    // Saved rows that the new view no longer has are not selected again.
    m_list->SelectKeys(selected, current);
    m_list->setUpdatesEnabled(true);
    m_refilling = false;
    OnRowSelected();
}

void CConnectPage::ApplyMonitorScope(bool showFailure) {
    const bool all = NetStat().MonitorAllNamespaces.Get() != 0;
    // Nothing happens when the table already monitors the scope the setting asks for.
    if (all == m_table.GetMonitorAllNamespaces()) return;
    if (const int error = m_table.SetMonitorAllNamespaces(all)) {
        Log(kRefreshFunction, "  monitor of every namespace: error %d", error);
        // A dialog appears only when asked; OnOptions asks only when the setting was changed.
        if (showFailure) ShowSystemError(Tr(IDS_NAMESPACE_FAILED), error);
        return;
    }
    // The other namespaces' records the next pass brings in were there before.
    if (all) m_namespacesChanged = true;
}

void CConnectPage::OnRowHoldReleased() {
    // Missed ticks are replayed first, then at most one refresh and one names pass. std::exchange
    // resets each flag before its call, so a call that has to wait again sets it anew.
    for (; m_ticksDue > 0; --m_ticksDue) OnHoldTick();
    if (std::exchange(m_refreshDue, false)) OnRefresh();
    if (std::exchange(m_namesDue, false)) OnHostsResolved();
}

void CConnectPage::StartTimers() {
    if (NetStat().AutoRefresh.Get() != 0) {
        // The refresh interval is at least 100 ms: a setting of 50 gives 100. The hold timer runs
        // whether auto refresh is on or not.
        m_refreshTimer->start(std::max(100, NetStat().Refresh.Get()));
    } else {
        m_refreshTimer->stop();
    }
    m_holdTimer->start(kHoldTickMs);
}

void CConnectPage::OnOptions() {
    CNetStatSettings& settings = NetStat();
    StartTimers();
    m_table.SetConvertPort(settings.ConvertPort.Get() != 0);
    m_table.SetShowUdp(settings.ShowUdp.Get() != 0);
    MakeRowTexts();  // the language may have changed too
    // An error dialog appears only when the monitor scope setting changed in this options pass.
    ApplyMonitorScope(settings.MonitorAllNamespaces.Changed() != 0);
    settings.MonitorAllNamespaces.ClearChanged();
    m_ruleActions->SetWaveFile(General().PlaySound.Get() ? General().WaveFile.Get() : std::string());
    if (settings.ShowUdp.Changed() || settings.ConvertPort.Changed() || settings.Resolve.Changed() ||
        General().TimestampFormat.Changed()) {
        const bool showUdp = settings.ShowUdp.Get() != 0;
        m_list->setUpdatesEnabled(false);
        ForEachRowRecord([&](CConnection& record) {
            // UDP rows stay only while UDP is shown; all TCP rows are redone with the new
            // settings.
            if (record.IsTcp() || showUdp)
                UpdateRow(record);
            else
                RemoveRow(record);
        });
        if (!showUdp) {
            // Every UDP record goes, hidden ones included: switched on again,
            // UDP sockets come back as new records.
            std::vector<CConnection*> udp;
            // The UDP records are collected first, because m_table.Remove changes the list that is
            // walked.
            for (const CConnection& record : m_table.GetUdpList()) udp.push_back(const_cast<CConnection*>(&record));
            for (CConnection* record : udp) m_table.Remove(record);
        }
        m_list->setUpdatesEnabled(true);
        OnRefresh();
        settings.ShowUdp.ClearChanged();
        settings.ConvertPort.ClearChanged();
        settings.Resolve.ClearChanged();
    }
    CPageBase::OnOptions();
    // Repainted so changed colours show at once.
    m_list->viewport()->update();
    emit statusChanged();
}

// ---- switches -------------------------------------------------------------------------------

void CConnectPage::ToggleAutoRefresh() {
    NetStat().AutoRefresh.Set(NetStat().AutoRefresh.Get() ? 0 : 1);
    StartTimers();
    emit statusChanged();
}

void CConnectPage::ToggleLogging() {
    // Only the setting flips; the log page's listener reads it at its next event.
    NetStat().Logging.Set(NetStat().Logging.Get() ? 0 : 1);
    emit statusChanged();
}

void CConnectPage::ToggleProperties() { ShowPropertyBar(!PropertyBarShown()); }

bool CConnectPage::PropertyBarShown() const { return NetStat().ShowProperty.Get() != 0; }

void CConnectPage::ShowPropertyBar(bool show) {
    NetStat().ShowProperty.Set(show ? 1 : 0);
    m_propertyBar->setVisible(show);
    if (show) {
        // The splitter is restored before the bar is filled with the selected record.
        RestoreSplitter();
        OnRowSelected();
    }
}

void CConnectPage::RestoreSplitter() {
    if (!m_propertyBar->isVisible() || m_splitter->height() <= 0) return;
    int position = NetStat().SplitterPos.Get();
    // With no stored position the list gets the splitter height / 1.25, which is then stored.
    // Example: 500 px gives 400.
    if (position <= 0) {
        position = int(m_splitter->height() / 1.25);
        NetStat().SplitterPos.Set(position);
    }
    // At least 60 px are left for the bar: a stored 480 in a 500 px splitter becomes 440.
    position = std::min(position, m_splitter->height() - 60);
    m_splitter->setSizes({position, m_splitter->height() - position});
}

void CConnectPage::showEvent(QShowEvent* event) {
    CPageBase::showEvent(event);
    // The splitter is restored on the first show only, and deferred by a zero timer until the
    // layout has given it a height.
    if (m_splitterRestored) return;
    m_splitterRestored = true;
    // The list area's height is known once the page is laid out.
    QTimer::singleShot(0, this, [this] { RestoreSplitter(); });
}

// ---- selection and commands -----------------------------------------------------------------

void CConnectPage::OnRowSelected() {
    // The bar shows the selected record only while it is switched on. With nothing selected it is
    // cleared, even when hidden.
    if (const CConnection* record = SelectedRecord(); record && PropertyBarShown())
        m_propertyBar->Show(*record, General().TimestampFormat.Get());
    else if (!record)
        m_propertyBar->Clear();  // the bar never shows a row the user cannot see selected
    emit commandStateChanged();
}

bool CConnectPage::IsCommandEnabled(int command) const {
    switch (command) {
    case cmd::kCloseConnection: {
        const CConnection* record = SelectedRecord();
        // A closed row's connection is gone already: there is nothing to close.
        return record && record->status != kStatusClosed && record->state != kStateListen &&
               record->state != kStateTimeWait;
    }
    case cmd::kAddToRules:
    case cmd::kHideConnection:
    case cmd::kMonitor:
        // These commands are offered whatever is selected; OnCommand checks for a record itself.
        return true;
    default:
        return false;
    }
}

bool CConnectPage::IsSendEnabled() const {
    const CConnection* record = SelectedRecord();
    return record && record->state != kStateListen;
}

bool CConnectPage::IsTerminateEnabled() const {
    const CConnection* record = SelectedRecord();
    // Needs process ids and a real pid; pid 0 cannot be terminated.
    return m_pidAvailable && record && record->pid > 0;
}

bool CConnectPage::IsCommandChecked(int command) const {
    return command == cmd::kMonitor && m_table.GetMonitorEnabled();
}

void CConnectPage::OnCommand(int command) {
    CConnection* record = SelectedRecord();
    switch (command) {
    case cmd::kCloseConnection:
        // The enable check is made again here, since the command can arrive without the menu. A
        // non-zero error code is shown.
        if (record && IsCommandEnabled(command))
            if (const int error = m_table.CloseConnection(*record)) ShowSystemError(Tr(IDS_CLOSE_CONNECTION_FAILED), error);
        break;
    case cmd::kAddToRules:
    case cmd::kHideConnection:
        // Add and Hide go to the rule handler with the hide flag; without a handler nothing
        // happens.
        if (record && m_ruleHandler) m_ruleHandler(*record, command == cmd::kHideConnection);
        break;
    case cmd::kMonitor:
        m_table.SetMonitorEnabled(!m_table.GetMonitorEnabled());
        break;
    default:
        break;
    }
}

void CConnectPage::CloseSelected() {
    // Administrator rights are requested before closing; if they are not granted, nothing is
    // closed.
    if (!IsCommandEnabled(cmd::kCloseConnection) || !EnsureAdminRights(this, platform::PrivilegedClass::kCloseConnections))
        return;
    OnCommand(cmd::kCloseConnection);
}

bool CConnectPage::ConfirmTerminate(int32_t pid) {
    // The name as the list shows it, or as the process table has it now (the property bar's process).
    const CConnection* record = SelectedRecord();
    // The list's name is used only when the selected row belongs to this pid.
    std::string name = record && record->pid == pid ? record->processName : m_processes.Find(pid).name;
    const QString question = TrFields(IDS_CONFIRM_TERMINATE, {Text(name), QString::number(pid)});
    // The default button is No.
    return QMessageBox::question(this, TrPlain(IDS_CMD_TERMINATE_PROCESS), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void CConnectPage::TerminateProcess(int32_t pid) {
    // The order is confirm, then rights, then end the process; a refusal at any step stops it.
    if (pid <= 0 || !ConfirmTerminate(pid)) return;
    if (!EnsureAdminRights(this, platform::PrivilegedClass::kEndProcesses, pid)) return;
    if (const platform::PrivilegedResult result = platform::GetPrivilegedOps().EndProcess(pid); !result.Ok())
        ShowSystemError(TrFields(IDS_TERMINATE_FAILED, {QString::number(pid)}), result.error);
}

void CConnectPage::CopyCell(CExtReportCtrl* list, int column) { CopyTextToClipboard(list->SelectedCellsText(column)); }

void CConnectPage::ShowContextMenu(const QPoint& position) {
    // The scope holds the list while the menu is open, so refreshes, ticks and names wait until it
    // closes.
    const CListHold::CMenuScope hold(*m_rowHold);
    QMenu menu(this);
    QAction* autoRefresh = menu.addAction(Tr(IDS_CMD_AUTO_REFRESH), this, &CConnectPage::ToggleAutoRefresh);
    autoRefresh->setCheckable(true);
    autoRefresh->setChecked(NetStat().AutoRefresh.Get() != 0);
    // Only the text before the tab is kept: "Refresh\tF5" becomes "Refresh".
    menu.addAction(Tr(IDS_CMD_REFRESH).section(QLatin1Char('\t'), 0, 0), this, &CConnectPage::OnRefresh);
    menu.addSeparator();
    menu.addAction(Tr(IDS_CMD_CLOSE), this, &CConnectPage::CloseSelected)
        ->setEnabled(IsCommandEnabled(cmd::kCloseConnection));
    menu.addAction(Tr(IDS_CMD_ADD_TO_RULES), this, [this] { OnCommand(cmd::kAddToRules); });
    menu.addAction(Tr(IDS_CMD_HIDE), this, [this] { OnCommand(cmd::kHideConnection); });
    menu.addAction(Tr(IDS_CMD_TERMINATE_PROCESS), this, [this] {
        // Checked again at click time against the record then selected.
        if (IsTerminateEnabled()) TerminateProcess(SelectedRecord()->pid);
    })->setEnabled(IsTerminateEnabled());
    menu.addSeparator();
    QVector<QPair<QString, int>> columns;
    // The copy menu lists only the own columns that are visible.
    for (int column = 0; column < kColumnCount; ++column)
        if (!m_list->isColumnHidden(column)) columns.push_back({m_list->ColumnTitle(column), column});
    AddCopyMenu(&menu, m_list, columns);
    QMenu* send = menu.addMenu(Tr(IDS_MENU_SEND_REMOTE_ADDRESS));
    send->setObjectName(QStringLiteral("sendRemoteAddress"));
    const struct { int tool; uint32_t text; } targets[] = {
        {tool::Ping, IDS_CMD_PING_TO}, {tool::Tracer, IDS_CMD_TRACER_TO}, {tool::Whois, IDS_CMD_WHOIS_TO}};
    for (const auto& target : targets) {
        const int tool = target.tool;
        send->addAction(Tr(target.text), this, [this, tool] {
            // The whole address: an IPv6 remote end is sent as such, not cut to
            // four bytes; a dual-stack socket's IPv4 peer as IPv4.
            if (const CConnection* selected = SelectedRecord())
                emit sendIp(Text(selected->remoteAddress.Unmapped().ToText()), tool);
        });
    }
    // Sending needs a selected row that is not a listening socket.
    send->setEnabled(IsSendEnabled());
    menu.addSeparator();
    QAction* logging = menu.addAction(Tr(IDS_CMD_ENABLE_LOGGING), this, &CConnectPage::ToggleLogging);
    logging->setCheckable(true);
    logging->setChecked(NetStat().Logging.Get() != 0);
    QAction* properties = menu.addAction(Tr(IDS_CMD_PROPERTIES), this, &CConnectPage::ToggleProperties);
    properties->setCheckable(true);
    properties->setChecked(PropertyBarShown());
    menu.exec(m_list->viewport()->mapToGlobal(position));
}
