/*
 * Runs the `netstat` report verb. RunNetstatVerb parses --timeout and --netns, loads settings,
 * country data, the host cache and the rule file, then hands everything to BuildNetstatReport,
 * which drives one refresh of the shared connection table with a CReportListener attached. That
 * listener fills each new record's process, country and host name and runs the rules on it through
 * actions that reach nothing outside the record, keeping the records in table order. With
 * --resolve, ResolveNames asks the resolver for the unnamed peers, waits on a CResolveWaiter and
 * runs the rules again on records that gained a name. The kept records that are neither hidden nor
 * closed become rows, laid out by the stored column settings, and optional columns that are not
 * shown are dropped.
 */
#include "netstat/NetstatReport.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "core/Listeners.h"
#include "core/QuillException.h"
#include "names/CountryDatabase.h"
#include "names/CountryPrefixFiles.h"
#include "names/HostCache.h"
#include "names/Resolver.h"
#include "netstat/ConRuleActions.h"
#include "netstat/ConnectionFields.h"
#include "netstat/ConnectionText.h"
#include "netstat/ProcessNameCache.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/TrafficColumns.h"
#include "monitor/XmlDatabase.h"
#include "platform/privileged/ProcessRights.h"

namespace {

// The connections list's columns: stable key, title, default width.
struct ColumnDef {
    const char* key;
    // String id, turned into the title with GetString when the section is built.
    uint32_t title;
    int width;
    bool numeric;
};
// Rows come from CConnectionRowTexts::Row and are paired with these columns by position, so the
// entries must stay in the order Row produces its texts; the static_assert checks only the count.
constexpr ColumnDef kColumns[] = {
    {"protocol", IDS_COL_PROTOCOL, 40, false},
    {"local_address", IDS_COL_LOCAL_ADDRESS, 110, false},
    {"local_port", IDS_COL_LOCAL_PORT, 70, true},
    {"remote_address", IDS_COL_REMOTE_ADDRESS, 120, false},
    {"remote_port", IDS_COL_REMOTE_PORT, 80, true},
    {"state", IDS_COL_STATE, 100, false},
    {"process", IDS_COL_PROCESS, 140, false},
    {"country", IDS_COL_COUNTRY, 120, false},
    {"pid", IDS_COL_PID, 55, true},
    {"host_name", IDS_COL_HOST_NAME, 160, false},
    {"first_seen", IDS_COL_FIRST_SEEN, 80, false},
};
static_assert(std::size(kColumns) == kConnectColumnCount, "one column per row text");

constexpr uint32_t kDefaultTimeoutSeconds = 5;
// Upper bound for --timeout. 3600 s is 3,600,000 ms, well inside uint32_t, so the multiplication
// by 1000 in ParseTimeout cannot overflow.
constexpr uint32_t kMaxTimeoutSeconds = 3600;

// Rule actions that reach outside the table do nothing in a report.
class CInertRuleServices : public IConnectionCloser,
                           public IProcessTerminator,
                           public platform::IProgramLauncher,
                           public platform::ISoundPlayer,
                           public IConnectNotifier {
public:
    // Every override does nothing and returns a fixed value, so a rule's action has no effect
    // beyond the record itself.
    int CloseConnection(const CConnection&) override { return 0; }
    int Terminate(int32_t) override { return 0; }
    bool Launch(const std::vector<std::string>&, bool) override { return true; }
    bool Play(const std::string&) override { return true; }
    void ShowConnectionNotice(const CConnection&, const std::string&) override {}

    // One object stands in for all five services. The references point at this object, so it must
    // outlive the CConRuleActions built from them.
    CConRuleServices Services() { return {*this, *this, *this, *this, *this}; }
};

// Looks up and judges each record the refresh adds, as the list does for a new row.
class CReportListener : public IConnectListener {
public:
    // m_inert is declared before m_actions, so it is already constructed when Services() hands its
    // references to m_actions. m_notAvailable is the text used where process fields cannot be
    // read.
    CReportListener(CNetstatReportSources& sources, bool resolve)
        : m_sources(sources), m_actions(m_inert.Services()), m_resolve(resolve),
          m_notAvailable(GetString(IDS_NOT_AVAILABLE))
    {
    }

    // The look-up comes before the rules because rules test process name, country and host name.
    // The record's address is kept for ResolveNames and the rows.
    void OnConnectionAdded(CConnection& record) override
    {
        LookUp(record);
        RunRules(record);
        m_added.push_back(&record);
    }
    void OnConnectionChanged(CConnection&) override {}
    void OnConnectionClosed(CConnection&) override {}
    // Applied through the inert services, so whatever an action does outside the record goes
    // nowhere.
    void OnRuleMatched(CConRule& rule, CConnection& record) override { m_actions.Apply(rule, record); }
    void OnRulesChanged() override {}

    // Public so ResolveNames can run the rules again once a name arrives; the table's rule lock is
    // held for the whole match.
    void RunRules(CConnection& record)
    {
        Quill::CAutoLock lock(m_sources.table.RuleLock());
        m_sources.table.MatchRules(record);
    }

    // Remote addresses whose names the host cache did not know.
    const std::set<CIpAddress>& Unnamed() const { return m_unnamed; }
    // The records of the pass in the table's order (TCP, then UDP); the
    // table keeps them until a later pass.
    const std::vector<CConnection*>& Added() const { return m_added; }

private:
    void LookUp(CConnection& record)
    {
        // Without pid information from the table, the process fields are left as the record has
        // them.
        if (m_sources.table.PidAvailable())
            FillProcessFields(record, m_sources.processes, m_notAvailable);
        // A listening socket has no peer, so country and host name are not looked up for it.
        if (record.state == kStateListen)
            return;
        // A dual-stack socket's IPv4 peer is named and placed by its IPv4 address.
        const CIpAddress remote = record.remoteAddress.Unmapped();
        const CCountryDatabase& countries = m_sources.countries;
        // Country is filled only for TCP and only when country data was loaded; a code with no
        // known name gives an empty country name.
        if (record.IsTcp() && !countries.GetCodeTable().empty()) {
            record.countryCode = countries.GetCountryCode(remote);
            const std::string* name = countries.GetCountryName(record.countryCode);
            record.countryName = name ? *name : std::string();
        }
        if (!record.IsTcp())
            return;  // a UDP record has no remote end to name
        record.hostName = m_sources.hostCache.Find(remote);
        // A name the cache lacks is queued only with --resolve; the set keeps one entry per peer
        // however many records share it.
        if (record.hostName.empty() && m_resolve)
            m_unnamed.insert(remote);
    }

    CNetstatReportSources& m_sources;
    CInertRuleServices m_inert;
    CConRuleActions m_actions;
    bool m_resolve;
    std::string m_notAvailable;
    std::set<CIpAddress> m_unnamed;
    std::vector<CConnection*> m_added;
};

// Collects the resolver's answers until every asked address is done or time is up.
class CResolveWaiter : public IResolveListener {
public:
    // Takes its own copy of the addresses asked for; only those count toward completion.
    explicit CResolveWaiter(std::set<CIpAddress> pending) : m_pending(std::move(pending)) {}

    // Called for each answer. An address that is not pending (never asked, or answered twice)
    // changes nothing, and the answer that empties the pending set wakes Wait.
    void OnResolved(const CIpAddress& address) override
    {
        // The lock guards both sets, which Wait reads while blocked on the condition variable.
        std::lock_guard lock(m_lock);
        if (m_pending.erase(address))
            m_answered.insert(address);
        if (m_pending.empty())
            m_done.notify_all();
    }

    // The addresses answered before the deadline.
    std::set<CIpAddress> Wait(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_lock);
        // The predicate is checked before sleeping, so an already empty pending set returns at
        // once, and spurious wake-ups are absorbed. At the deadline whatever has been answered is
        // returned.
        m_done.wait_until(lock, deadline, [this] { return m_pending.empty(); });
        return m_answered;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    std::set<CIpAddress> m_pending;
    std::set<CIpAddress> m_answered;
};

// Asks for every unnamed peer, waits up to timeoutMs, and writes the names that arrived into the
// records the pass added.
void ResolveNames(CNetstatReportSources& sources, CReportListener& listener, uint32_t timeoutMs)
{
    if (listener.Unnamed().empty())
        return;
    // The deadline is taken before the resolver starts, so starting it counts toward the timeout
    // too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    CResolveWaiter waiter(listener.Unnamed());
    // The waiter listens before Start and before any request, so no answer can arrive unseen.
    sources.resolver.AddListener(&waiter);
    sources.resolver.Start();
    for (const CIpAddress& address : listener.Unnamed())
        sources.resolver.AddRequest(address);
    const std::set<CIpAddress> answered = waiter.Wait(deadline);
    // Drops the waiter and the questions still open; a look-up the system
    // resolver is still busy with ends on its own.
    sources.resolver.Abort(0);

    for (CConnection* record : listener.Added()) {
        const CIpAddress remote = record->remoteAddress.Unmapped();
        // Only records LookUp could have queued are revisited: TCP, not listening, with a peer
        // that answered in time. An unanswered peer keeps its empty host name.
        if (!record->IsTcp() || record->state == kStateListen || !answered.count(remote))
            continue;
        // The name is read from the host cache as LookUp did. OnRecordResolved is then called, and
        // all rules run again on the record.
        record->hostName = sources.hostCache.Find(remote);
        CConRuleActions::OnRecordResolved(*record);
        listener.RunRules(*record);
    }
}

// True when either rate column is asked for; only rates need the second reading of the tables.
bool ShowsRates(uint32_t trafficColumns)
{
    return trafficColumns & (TrafficColumnBit(kTrafficSendRate) | TrafficColumnBit(kTrafficReceiveRate));
}

// Drops the traffic columns that are not shown and the Namespace column
// unless every namespace is read; after the stored order was applied, so the
// list's stored layout (which has them all) still fits.
void KeepShownOptionalColumns(report::Table& table, uint32_t shown, bool namespaceShown)
{
    // Keys to drop: "namespace" unless every namespace is read, and each traffic column whose bit
    // is clear in shown. With shown 0 and namespaceShown false, only the kColumns entries remain.
    std::set<std::string> hidden;
    if (!namespaceShown)
        hidden.insert("namespace");
    for (int column = 0; column < kTrafficColumnCount; ++column)
        if (!(shown & TrafficColumnBit(column)))
            hidden.insert(kTrafficColumns[column].key);
    std::vector<size_t> kept;
    // Indices of the surviving columns, in their current order. The same list is applied to the
    // header and to each row, which keeps them aligned only if every row has one text per column.
    for (size_t index = 0; index < table.columns.size(); ++index)
        if (!hidden.count(table.columns[index].key))
            kept.push_back(index);
    // Builds a new container of the kept items in order and replaces the old one; it serves the
    // column vector and each row's texts alike.
    auto keep = [&](auto& items) {
        std::remove_reference_t<decltype(items)> out;
        for (size_t index : kept)
            out.push_back(std::move(items[index]));
        items = std::move(out);
    };
    keep(table.columns);
    for (auto& row : table.rows)
        keep(row);
}

// The first table read that failed, as a reason; empty when all were read.
// A machine without IPv6 has no IPv6 tables, which is no failure.
std::string ReadFailure(const CQuillConnectTable& table, bool withUdp)
{
    // Walks every socket table kind the platform has, skipping the UDP ones when UDP is not shown,
    // and reports only the first error.
    for (int kind = 0; kind < platform::kSocketTableKinds; ++kind) {
        if (!withUdp && (kind == platform::kUdp4 || kind == platform::kUdp6))
            continue;
        const int code = table.GetReadError(platform::SocketTableKind(kind));
        if (code != 0 && code != EAFNOSUPPORT)
            return std::string("cannot read the connection table: ") + std::strerror(code);
    }
    return {};
}

// Reads --timeout in whole seconds and converts it to milliseconds: "5" gives 5000. "7x" fails
// because from_chars stops before the end, "-1" fails to parse as unsigned, and "4000" fails the
// 3600 limit.
bool ParseTimeout(const report::Arguments& args, uint32_t& timeoutMs, std::string& error)
{
    const std::string text = args.Get("--timeout", std::to_string(kDefaultTimeoutSeconds));
    uint32_t seconds = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (failure != std::errc() || end != text.data() + text.size() || seconds > kMaxTimeoutSeconds) {
        error = "--timeout wants whole seconds from 0 to " + std::to_string(kMaxTimeoutSeconds) + ", not '" +
                text + "'";
        return false;
    }
    timeoutMs = seconds * 1000;
    return true;
}

// The namespaces `--netns` names; false with a reason for a name that names none.
bool ParseNamespaces(const report::Arguments& args, CNetstatReportOptions& options, std::string& error)
{
    // Without --netns the options keep their defaults and no labels are loaded.
    if (!args.Has("--netns"))
        return true;
    const std::string text = args.Get("--netns");
    const std::vector<platform::NetNamespace> list = platform::ListNetNamespaces();
    // "all" is tested before any lookup, so that text selects every namespace rather than one
    // named so.
    if (text == "all") {
        options.namespaces.kind = platform::NamespaceSelection::kAll;
    } else if (const platform::NetNamespace* found = FindNamespace(list, text)) {
        // Naming the program's own namespace returns with the options unchanged, the same as
        // giving no --netns.
        if (found->own)
            return true;
        // Records carry the namespace as a 32-bit value, so the selection stores the inode at that
        // width.
        options.namespaces = {platform::NamespaceSelection::kOne, static_cast<uint32_t>(found->inode)};
    } else {
        error = "--netns: no network namespace is named '" + text + "'";
        return false;
    }
    // Labels are loaded for both "all" and a single namespace; rows of the own namespace (netns 0)
    // get the localized this-system text.
    options.namespaceLabels.SetOwnText(GetString(IDS_NAMESPACE_THIS_SYSTEM));
    options.namespaceLabels.Update(list);
    return true;
}

// The program's own sources, read as the window reads them at start-up.
int RunNetstatVerb(const report::Arguments& args, report::Document& out, std::string& error)
{
    CNetstatReportOptions options;
    // A bad --timeout or an unknown namespace gives the usage exit code; parsing stops at the
    // first error.
    if (!ParseTimeout(args, options.timeoutMs, error) || !ParseNamespaces(args, options, error))
        return report::kExitUsage;
    // Checked before any table, cache or rule file is touched.
    if (options.namespaces.kind != platform::NamespaceSelection::kOwn &&
        !platform::HasSystemAdminCapability()) {
        error = "--netns: reading other network namespaces needs root or the CAP_SYS_ADMIN capability";
        return report::kExitFailed;
    }
    const CAppSettings& settings = AppSettings();
    // Port conversion, UDP, time format and namespace monitoring come from the NetStat list's
    // settings, so the report matches the window; --resolve comes from the command line.
    options.convertPort = settings.NetStat.ConvertPort.Get() != 0;
    options.showUdp = settings.NetStat.ShowUdp.Get() != 0;
    options.timestampFormat = settings.General.TimestampFormat.Get();
    options.resolve = args.Has("--resolve");
    options.monitorAllNamespaces = settings.NetStat.MonitorAllNamespaces.Get() != 0;
    // --traffic turns on every traffic column. Otherwise the stored mask, limited to known bits,
    // is used; 0 means no traffic columns and no second reading.
    options.trafficColumns = args.Has("--traffic")
                                 ? kAllTrafficColumns
                                 : static_cast<uint32_t>(settings.NetStat.TrafficColumns.Get()) & kAllTrafficColumns;

    CCountryDatabase& countries = CCountryDatabase::GetInstance();
    // Without country data the country column stays empty, as in the window.
    if (settings.General.Country.Get() == 1) LoadProgramCountryData();
    CQuillHostCache& hostCache = CQuillHostCache::GetInstance();
    // hosts.ini in the data folder seeds the host cache that LookUp reads; Enabled follows the
    // CacheDNS setting.
    hostCache.LoadHostsFile(GetDataFolder() + "hosts.ini");
    hostCache.Enabled = settings.General.CacheDNS.Get() != 0;

    CQuillConnectTable& table = CQuillConnectTable::GetInstance();
    CXmlDatabase& rules = CXmlDatabase::GetInstance();
    rules.SetReadOnly(true);  // a report never moves, cleans or stores the rule file
    rules.Open(CXmlDatabase::DefaultPath());
    // The rules are loaded into the table before BuildNetstatReport, as CNetstatReportSources
    // expects.
    rules.LoadConnectRules(table);

    // A fresh name cache for each run; its pass counter is advanced in BuildNetstatReport before
    // the refresh.
    CProcessNameCache processes;
    CNetstatReportSources sources{table, processes, countries, hostCache, CQuillResolver::GetInstance()};
    return BuildNetstatReport(sources, options, out, error) ? report::kExitOk : report::kExitFailed;
}

}  // namespace

// sources is taken by value but holds only references, so the table, caches and resolver stay the
// caller's.
bool BuildNetstatReport(CNetstatReportSources sources, const CNetstatReportOptions& options,
                        report::Document& out, std::string& error)
{
    CQuillConnectTable& table = sources.table;
    table.SetConvertPort(options.convertPort);
    table.SetShowUdp(options.showUdp);
    CReportListener listener(sources, options.resolve);
    // The listener is attached before any setting that may notify it. It is a local of this
    // function, so every return path below detaches it first.
    table.SetListener(&listener);
    table.SetTrafficWanted(options.trafficColumns != 0);
    // View-only makes ReadSelection read exactly the selected namespaces, without adding the own
    // one or all of them.
    table.SetViewOnly(true);
    table.SetMonitorAllNamespaces(options.monitorAllNamespaces);
    // A nonzero errno value from selecting the namespace ends the report before anything is read.
    if (const int failure = table.SelectNamespaces(options.namespaces)) {
        table.SetListener(nullptr);
        error = std::string("cannot read the network namespace: ") + std::strerror(failure);
        return false;
    }
    try {
        // Starts a process-cache pass so each pid is checked once during this refresh.
        sources.processes.NewPass();
        table.Refresh();
        if (ShowsRates(options.trafficColumns)) {
            // The rows are the first pass's: the second only reads the counters again.
            table.SetListener(nullptr);
            // With the default rateIntervalMs of 1000, rates cover about one second between the
            // two readings.
            std::this_thread::sleep_for(std::chrono::milliseconds(options.rateIntervalMs));
            table.Refresh();
        }
    } catch (const CQuillException& exception) {
        table.SetListener(nullptr);
        error = std::string("cannot read the connection table: ") + exception.what();
        return false;
    }
    table.SetListener(nullptr);
    // Refresh skips a table whose read failed without raising an error; the failure is turned into
    // the report's error here.
    if (error = ReadFailure(table, options.showUdp); !error.empty())
        return false;
    if (options.resolve)
        ResolveNames(sources, listener, options.timeoutMs);

    report::Section section;
    for (const ColumnDef& column : kColumns)
        section.table.columns.push_back({column.key, GetString(column.title), column.numeric, column.width});
    for (const TrafficColumnDef& column : kTrafficColumns)
        section.table.columns.push_back({column.key, GetString(column.title), column.numeric, column.width});
    section.table.columns.push_back({"namespace", GetString(IDS_COL_NAMESPACE), false, 120});
    CConnectionRowTexts rowTexts(table, {GetString(IDS_NOT_AVAILABLE), options.timestampFormat, table.PidAvailable()});
    for (const CConnection* record : listener.Added()) {
        // A connection that closed between the two readings of a rate is left out.
        if (record->flags & kFlagHidden || record->status == kStatusClosed)
            continue;
        // One text per column in the same order: the base texts, each traffic text, then the
        // namespace label.
        std::vector<std::string> texts = rowTexts.Row(*record);
        for (int column = 0; column < kTrafficColumnCount; ++column)
            texts.push_back(TrafficText(record->traffic, column));
        // netns 0 gives the own text; an inode without a label gives "net:[inode]".
        texts.push_back(options.namespaceLabels.Of(record->netns));
        section.table.rows.push_back(std::move(texts));
    }
    // Applies the layout stored under the NetStat list's settings name.
    report::ApplyStoredColumns(section.table, SettingsNames::kNetStat);
    // The Namespace column is kept only when every namespace was read.
    KeepShownOptionalColumns(section.table, options.trafficColumns,
                             options.namespaces.kind == platform::NamespaceSelection::kAll);
    out.title = GetString(IDS_REPORT_CONNECTIONS);
    out.sections.push_back(std::move(section));
    return true;
}

void RegisterNetstatReportVerbs()
{
    // --netns and --timeout take a value; the other two options are flags. The help text's default
    // is built from kDefaultTimeoutSeconds, so it matches ParseTimeout.
    report::RegisterVerb({"netstat",
                          "",
                          "TCP and UDP connections with their processes, as the NetStat list shows them",
                          {{"--resolve", "", "look up host names the host cache does not know"},
                           {"--traffic", "",
                            "add every traffic column (bytes, rates, round-trip time, retransmissions); "
                            "without it, those the list shows"},
                           {"--netns", "NAME|all",
                            "the connections of another network namespace (a /run/netns name, the label the "
                            "list shows or the inode), or of every one with a Namespace column"},
                           {"--timeout", "SECONDS",
                            "wait at most this long for host names (default " +
                                std::to_string(kDefaultTimeoutSeconds) + ")"}},
                          RunNetstatVerb});
}
