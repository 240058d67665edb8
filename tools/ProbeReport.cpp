/*
 * Runs the "ping" and "trace" report verbs on the calling thread. It reads options over the stored
 * settings, resolves the host, opens an ICMP engine and drives CPingRun or CTraceRun with a
 * collector as the listener. Each collector turns probe results into table rows; the document then
 * gets that table, followed by the ping statistics or the trace's end text. Usage errors, lookup
 * failures and engine open failures return early with the error text set, and no document is
 * filled.
 */
#include "tools/ProbeReport.h"

#include <charconv>
#include <unistd.h>

#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "core/SystemError.h"
#include "names/CountryPrefixFiles.h"
#include "names/HostCache.h"
#include "tools/PingRun.h"
#include "tools/ProbeText.h"
#include "tools/TraceRun.h"

namespace probe_report {
namespace {

// Reads an option as a whole number within [low, high]; false (with the
// usage error written) when it is given but not such a number.
bool ReadNumber(const report::Arguments& args, const std::string& name, uint32_t low, uint32_t high,
                uint32_t& value, std::string& error) {
    // An absent option leaves the value taken from the settings unchanged and is no error.
    if (!args.Has(name)) return true;
    const std::string text = args.Get(name);
    uint32_t parsed = 0;
    // from_chars takes no sign, blank or trailing text: "12x" stops at "x" and fails the end test,
    // and "-1" does not parse. A number beyond uint32_t sets a failure.
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (failure != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) {
        error = name + " must be a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    value = parsed;
    return true;
}

bool ReadPath(const report::Arguments& args, CQuillIcmp::Path& path, std::string& error) {
    // An absent --socket counts as "auto".
    const std::string socket = args.Get("--socket", "auto");
    if (socket == "auto") path = CQuillIcmp::Path::kAuto;
    else if (socket == "datagram") path = CQuillIcmp::Path::kDatagram;
    else if (socket == "raw") path = CQuillIcmp::Path::kRaw;
    else {
        error = "--socket must be auto, datagram or raw";
        return false;
    }
    return true;
}

// The host argument: a usage error when it is missing or holds control
// characters (never echoed), a failure when it does not resolve.
int ResolveHost(const report::Arguments& args, CIpAddress& target, std::string& error) {
    // An empty first positional argument is treated like a missing one.
    if (args.positional.empty() || args.positional[0].empty()) {
        error = GetString(IDS_HOST_EMPTY);
        return report::kExitUsage;
    }
    const std::string& host = args.positional[0];
    if (!IsProbeHostText(host)) {
        error = GetString(IDS_PROBE_INVALID_HOST);
        return report::kExitUsage;
    }
    // Only the lookup failure quotes the host, which has passed IsProbeHostText by then. It counts
    // as a failed run, not as a usage error.
    if (!ResolveProbeTarget(host, target)) {
        error = GetString(IDS_HOST_CANNOT_RESOLVE) + ": " + host;
        return report::kExitFailed;
    }
    return report::kExitOk;
}

std::string CachedName(bool enabled, const CIpAddress& address) {
    // With names disabled, or for a zero address, the result is empty and the host cache is not
    // asked.
    return enabled && !address.IsZero() ? CQuillHostCache::GetInstance().Find(address) : std::string();
}

std::unique_ptr<IIcmpEcho> MakeEngine(const EngineMaker& maker, CQuillIcmp::Path path) {
    // A maker given by the caller builds the engine for the chosen path; otherwise CQuillIcmp is
    // built directly.
    if (maker) return maker(path);
    return std::make_unique<CQuillIcmp>(path);
}

bool OpenEngine(IIcmpEcho& engine, const CIpAddress& target, uint32_t failText, std::string& error) {
    // The engine opens for the address family of the resolved target.
    if (engine.Open(target.IsIpv6())) return true;
    error = OpenFailureText(failText, engine);
    return false;
}

// What the window shows beside the rows: the country of an address and the
// host names it has looked up.
void LoadWhatThePageShows() {
    // Country data is loaded only when the stored country setting equals 1. The hosts file from
    // the data folder is loaded before the cache's enabled flag is set from the DNS cache setting.
    if (AppSettings().General.Country.Get() == 1) LoadProgramCountryData();
    CQuillHostCache& hostCache = CQuillHostCache::GetInstance();
    hostCache.LoadHostsFile(GetDataFolder() + "hosts.ini");
    hostCache.Enabled = AppSettings().General.CacheDNS.Get() != 0;
}

report::Section ProbeSection(std::vector<std::vector<std::string>> rows, const char* settingsGroup) {
    report::Section section;
    section.table = ProbeTable();
    section.table.rows = std::move(rows);
    report::ApplyStoredColumns(section.table, settingsGroup);
    return section;
}

// Counts probes itself: OnBeginProbe ends the run once `count` probes have been sent, and each
// result appends one row. OnProbeResult never ends the run.
class CPingCollector : public IPingProbeListener {
public:
    CPingCollector(uint32_t count, bool names) : m_count(count), m_names(names) {}
    bool OnBeginProbe() override {
        // With a count of 4, the fifth call sees Sent() == 4 and ends the run, so exactly four
        // probes go out.
        if (statistics.Sent() >= m_count) return true;
        statistics.CountSent();
        return false;
    }
    bool OnProbeResult(const IcmpEchoResult& result) override {
        const bool replied = result.Status == 0;
        // Every result is passed on; CountResult uses only status 0 for the times.
        statistics.CountResult(result.Status, ProbeRoundTripMicroseconds(result));
        const std::string name = HasAnswerer(result) ? CachedName(m_names, result.Address) : std::string();
        // The row number is the send count. CPingRun reports each probe before it begins the next,
        // so that count is the probe just answered.
        rows.push_back(MakeProbeCells(statistics.Sent(), result, replied, name).ToVector());
        return false;
    }
    void OnRunFinished() override {}

    std::vector<std::vector<std::string>> rows;
    CPingStatistics statistics;

private:
    uint32_t m_count;
    bool m_names;
};

// Keeps one row per hop, as CTraceHops decides which hop and row each probe belongs to. A probe
// that opens a new hop adds a placeholder row, and each result for that row overwrites it.
class CTraceCollector : public ITraceProbeListener {
public:
    CTraceCollector(CTraceHops& hops, bool names) : m_hops(hops), m_names(names) {}
    bool OnBeginProbe() override {
        const CTraceHops::Begin begin = m_hops.BeginProbe(int(rows.size()));
        if (begin.complete) return true;
        // Seven cells, one per ProbeTable column, with only the hop number set until a result
        // fills the row.
        if (begin.newRow) rows.push_back({std::to_string(begin.hopNumber), "", "", "", "", "", ""});
        return false;
    }
    void OnResolving(const IcmpEchoResult&) override {}
    bool OnProbeResult(const IcmpEchoResult& result) override {
        const CTraceHops::Outcome outcome = m_hops.ProbeResult(result);
        // A result that the hop state ignores leaves the rows alone and does not end the run.
        if (outcome.ignored) return false;
        auto& row = rows[size_t(outcome.row)];
        // The hop number is read back from the row's first cell, which OnBeginProbe wrote.
        const uint32_t hop = uint32_t(std::stoul(row[0]));
        const std::string name = HasAnswerer(result) ? CachedName(m_names, result.Address) : std::string();
        row = MakeProbeCells(hop, result, outcome.answered, name, true).ToVector();
        return outcome.complete;
    }
    void OnRunFinished() override {}

    std::vector<std::vector<std::string>> rows;

private:
    CTraceHops& m_hops;
    bool m_names;
};

}  // namespace

std::string OpenFailureText(uint32_t pageText, const IIcmpEcho& engine) {
    // Only CQuillIcmp keeps an open error; any other engine gives the page text alone.
    const auto* icmp = dynamic_cast<const CQuillIcmp*>(&engine);
    if (!icmp) return GetString(pageText);
    const int code = icmp->GetOpenError();
    // EPERM or EACCES gives the text about the missing right; any other code gives its system
    // message. An empty reason adds nothing after the page text.
    const std::string reason = code == EPERM || code == EACCES ? GetString(CQuillIcmp::MissingRightText())
                                                               : FormatSystemError(uint32_t(code));
    return GetString(pageText) + (reason.empty() ? std::string() : ": " + reason);
}

report::Table ProbeTable() {
    report::Table table;
    table.columns = {{"number", GetString(IDS_COL_NUMBER), true},
                     {"address", GetString(IDS_COL_IP_ADDRESS)},
                     {"host_name", GetString(IDS_COL_HOST_NAME)},
                     {"response", GetString(IDS_COL_RESPONSE)},
                     {"time", GetString(IDS_COL_TIME), true},
                     {"country", GetString(IDS_COL_COUNTRY)},
                     {"as", GetString(IDS_COL_AS)}};
    return table;
}

report::Section PingSummarySection(const CPingStatistics& statistics) {
    report::Section section;
    section.heading = GetString(IDS_PING_SUMMARY);
    std::vector<std::string> row;
    // One column per summary field and a single row of values, both in PingSummary's order.
    for (const PingSummaryField& field : PingSummary(statistics)) {
        section.table.columns.push_back({field.key, GetString(field.label), true});
        row.push_back(field.value);
    }
    section.table.rows.push_back(std::move(row));
    return section;
}

report::Section TraceEndSection(const CTraceHops& hops) {
    report::Section section;
    section.text = TraceEndText(hops.TraceEnd());
    return section;
}

int RunPing(const report::Arguments& args, report::Document& out, std::string& error, const EngineMaker& maker) {
    const CPingSettings& settings = AppSettings().Ping;
    // Stored settings give the defaults, and each option given on the command line replaces its
    // own value.
    uint32_t count = uint32_t(settings.Number.Get()), size = uint32_t(settings.Size.Get());
    uint32_t ttl = uint32_t(settings.TTL.Get()), timeout = uint32_t(settings.Timeout.Get());
    uint32_t delay = uint32_t(settings.Delay.Get());
    CQuillIcmp::Path path{};
    // The checks stop at the first bad option, so only that option's error is written.
    if (!ReadNumber(args, "--count", 1, 1000, count, error) || !ReadNumber(args, "--size", 0, 65503, size, error) ||
        !ReadNumber(args, "--ttl", 1, 255, ttl, error) || !ReadNumber(args, "--timeout", 1, 120, timeout, error) ||
        !ReadNumber(args, "--delay", 1, 120000, delay, error) || !ReadPath(args, path, error))
        return report::kExitUsage;
    CIpAddress target;
    // Option errors are reported before the host is looked at, so a bad option wins even over an
    // unresolvable host.
    if (const int status = ResolveHost(args, target, error); status != report::kExitOk) return status;
    // The country data and the host cache are loaded only after the host has resolved.
    LoadWhatThePageShows();

    const std::unique_ptr<IIcmpEcho> engine = MakeEngine(maker, path);
    if (!OpenEngine(*engine, target, IDS_PING_ICMP_OPEN_FAILED, error)) return report::kExitFailed;
    // The timeout option is in seconds and the engine takes milliseconds, so 5 becomes 5000.
    engine->SetTimeout(timeout * 1000);
    // The reply buffer and the request payload both take the --size value.
    engine->SetReplySize(size);
    engine->SetRequestSize(size);
    // Fragmenting is allowed unless the "not fragmented" setting is on.
    engine->SetFragment(settings.NotFragmented.Get() == 0);
    engine->SetTtl(uint8_t(ttl));
    engine->SetIdentifier(uint32_t(getpid()));

    const bool names = settings.EnableDNS.Get() != 0;
    CPingCollector collector(count, names);
    CPingRun run(*engine, collector);
    run.Configure(target, delay, HostCacheResolver(names));
    // Run blocks on this thread until the collector's count is reached; anything a probe throws
    // also ends it here.
    run.Run();

    out.title = GetString(IDS_TOOL_PING);
    out.heading = PingReportHeader(target, CachedName(names, target), size);
    out.sections.push_back(ProbeSection(std::move(collector.rows), SettingsNames::kPing));
    out.sections.push_back(PingSummarySection(collector.statistics));
    // As the system's ping: no reply at all is a failed run.
    if (collector.statistics.Received() == 0) out.statusAfterWriting = report::kExitFailed;
    // Even a run with no replies writes its report; statusAfterWriting then carries the failed
    // exit.
    return report::kExitOk;
}

int RunTrace(const report::Arguments& args, report::Document& out, std::string& error, const EngineMaker& maker) {
    const CTracerSettings& settings = AppSettings().Tracer;
    uint32_t startHop = uint32_t(settings.StartHop.Get()), endHop = uint32_t(settings.EndHop.Get());
    uint32_t timeout = uint32_t(settings.Timeout.Get()), delay = uint32_t(settings.Delay.Get());
    CQuillIcmp::Path path{};
    if (!ReadNumber(args, "--start-hop", 1, 254, startHop, error) ||
        !ReadNumber(args, "--end-hop", 1, 255, endHop, error) ||
        !ReadNumber(args, "--timeout", 1, 120, timeout, error) ||
        !ReadNumber(args, "--delay", 1, 120000, delay, error) || !ReadPath(args, path, error))
        return report::kExitUsage;
    // The two hop ranges are checked one by one above, so their order is checked here; equal
    // values probe a single hop.
    if (endHop < startHop) {
        error = "--end-hop must not be below --start-hop";
        return report::kExitUsage;
    }
    CIpAddress target;
    if (const int status = ResolveHost(args, target, error); status != report::kExitOk) return status;
    LoadWhatThePageShows();

    const std::unique_ptr<IIcmpEcho> engine = MakeEngine(maker, path);
    if (!OpenEngine(*engine, target, IDS_TRACE_ICMP_OPEN_FAILED, error)) return report::kExitFailed;
    engine->SetTimeout(timeout * 1000);
    // The trace has no size option, so the reply and request sizes are fixed here.
    engine->SetReplySize(2048);
    engine->SetRequestSize(64);
    engine->SetFragment(false);
    engine->SetIdentifier(uint32_t(getpid()) + 0x8000);

    const bool names = settings.EnableDNS.Get() != 0;
    CTraceHops hops{uint8_t(startHop), uint8_t(endHop)};
    // Either --go-on or the stored setting keeps the trace going past a router that answers
    // unreachable.
    hops.SetStopAtUnreachable(!args.Has("--go-on") && settings.GoOnUnreachable.Get() == 0);
    CTraceCollector collector(hops, names);
    CTraceRun run(*engine, hops, collector);
    run.Configure(target, delay, false, HostCacheResolver(names));
    run.Run();

    out.title = GetString(IDS_TOOL_TRACER);
    out.heading = TraceReportHeader(target, CachedName(names, target));
    out.sections.push_back(ProbeSection(std::move(collector.rows), SettingsNames::kTracer));
    // After the hop rows, a text-only section gives how the trace ended, taken from the hop state.
    out.sections.push_back(TraceEndSection(hops));
    return report::kExitOk;
}

}  // namespace probe_report

void RegisterPingReportVerbs() {
    // Options shared by both verbs are built once and listed in each verb's option list.
    const report::Option socket{"--socket", "auto|datagram|raw", "which ICMP socket to use (default: auto)"};
    const report::Option timeout{"--timeout", "S", "seconds to wait for each answer (1-120)"};
    const report::Option delay{"--delay", "MS", "pause between probes in milliseconds (1-120000)"};
    report::RegisterVerb({"ping", "HOST", "ICMP echo requests to a host, one row per probe, then the statistics",
                          {{"--count", "N", "number of probes (1-1000)"},
                           {"--size", "BYTES", "payload size (0-65503)"},
                           {"--ttl", "N", "time to live (1-255)"},
                           timeout, delay, socket},
                          [](const report::Arguments& args, report::Document& out, std::string& error) {
                              return probe_report::RunPing(args, out, error);
                          }});
    report::RegisterVerb({"trace", "HOST", "the routers on the way to a host, one row per hop",
                          {{"--start-hop", "N", "first hop probed (1-254)"},
                           {"--end-hop", "N", "last hop probed (up to 255)"},
                           {"--go-on", "", "go on past a router that says the destination is unreachable"},
                           timeout, delay, socket},
                          [](const report::Arguments& args, report::Document& out, std::string& error) {
                              return probe_report::RunTrace(args, out, error);
                          }});
}
