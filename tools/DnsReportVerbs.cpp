/*
 * Implements the dns and dns-cache report verbs, which give the DNS Query and DNS cache pages'
 * content as report documents. Each verb checks its arguments first and returns kExitUsage with a
 * message for bad input, kExitFailed when the lookup fails, and kExitOk after adding one section
 * to the document. Both verbs build their record tables through DnsRecordTable and differ in the
 * formatter they pass. RegisterDnsReportVerbs hands both verbs, with their options and help texts,
 * to report::RegisterVerb.
 */
#include "tools/DnsReportVerbs.h"

#include <charconv>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "names/CountryPrefixFiles.h"
#include "platform/dnscache/ResolvConf.h"
#include "dns/DnsCache.h"
#include "dns/DnsQuery.h"

namespace {

// The type box's text for a type, or the mnemonic for types it does not hold.
std::string TypeItemText(uint16_t type) {
    for (const DnsTypeEntry& entry : DnsTypeEntries())
        if (entry.type == type) return DnsTypeItemText(entry);
    return DnsTypeMnemonic(type);
}

}  // namespace

// One row per record in input order, each cell taken from the formatter's texts; the column keys
// stay fixed while the headings are localized, and cells may span several lines.
report::Table DnsRecordTable(const std::vector<CDnsRecord>& records, const CDnsRecordFormatter& formatter) {
    report::Table table;
    table.columns = {{"type", GetString(IDS_COL_TYPE)},
                     {"name", GetString(IDS_COL_NAME)},
                     {"section", GetString(IDS_DNS_COL_SECTION)},
                     {"ttl", GetString(IDS_COL_TTL)},
                     {"data", GetString(IDS_DNS_COL_DATA)}};
    table.multiLineCells = true;
    for (const CDnsRecord& record : records) {
        const DnsRecordTexts texts = formatter.Format(record);
        table.rows.push_back({texts.type, texts.owner, texts.section, texts.ttl, texts.data});
    }
    return table;
}

int RunDnsReportVerb(const report::Arguments& args, report::Document& out, std::string& error) {
    if (args.positional.empty() || args.positional.size() > 2) {
        error = "expected NAME [TYPE]";
        return report::kExitUsage;
    }
    const std::string& domain = args.positional[0];
    uint16_t type = LDNS_RR_TYPE_A;
    // Without a type the query asks for A records; a mnemonic that maps to 0 is refused as
    // unknown.
    if (args.positional.size() == 2) {
        type = DnsTypeOfMnemonic(args.positional[1]);
        if (type == 0) {
            error = "unknown record type: " + args.positional[1];
            return report::kExitUsage;
        }
    }
    DnsQueryOptions options;
    if (args.Has("--port")) {
        const std::string port = args.Get("--port");
        unsigned value = 0;
        // The whole text must be a decimal number from 1 to 65535: "53" passes, while "53x", "0"
        // and "70000" are refused.
        const auto [end, rc] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (rc != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
            error = "bad port: " + port;
            return report::kExitUsage;
        }
        options.port = uint16_t(value);
    }
    // Without --server the first server from /etc/resolv.conf is used; the heading later shows
    // this text, not the resolved address.
    std::string server = args.Get("--server");
    if (server.empty()) {
        const auto servers = platform::ReadResolvConfServers();
        if (servers.empty()) {
            error = "no DNS server: give one with --server";
            return report::kExitUsage;
        }
        server = servers.front();
    }
    std::string name;
    // The name is checked here as well as inside Query so that a bad name is a usage error,
    // reported before any server name is looked up.
    if (!CQuillDnsQuery::PrepareQueryName(domain, type, name, error)) return report::kExitUsage;
    CIpAddress address;
    // A server name that does not resolve fails the run rather than counting as a usage error.
    if (!ResolveDnsServer(server, address)) {
        error = GetString(IDS_DNS_SERVER_NOT_RESOLVED);
        return report::kExitFailed;
    }
    CQuillDnsQuery query;
    // Any query failure, a non-zero response code included, ends the run with the exception's
    // message and leaves the document untouched.
    try {
        query.Query(domain, address, type, options);
    } catch (const CQuillException& failure) {
        error = failure.GetMessage();
        return report::kExitFailed;
    }
    // The A records' country lines, as the page shows them.
    if (AppSettings().General.Country.Get() == 1) LoadProgramCountryData();
    out.title = GetString(IDS_TOOL_DNS_QUERY);
    // Three heading lines: domain, server, and the type as its type box text.
    out.heading = GetString(IDS_DNS_REPORT_DOMAIN) + ": " + domain + "\n" + GetString(IDS_DNS_REPORT_SERVER) + ": " +
                  server + "\n" + GetString(IDS_DNS_REPORT_TYPE) + ": " + TypeItemText(type);
    report::Section section;
    // TTLs are shown as durations, with country names from CountryNameFromDatabase.
    section.table = DnsRecordTable(query.Answer().records, CDnsRecordFormatter(DnsTtlStyle::Duration, CountryNameFromDatabase));
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

int RunDnsCacheReportVerb(const report::Arguments& args, report::Document& out, std::string& error) {
    if (!args.positional.empty()) {
        error = "dns-cache takes no arguments";
        return report::kExitUsage;
    }
    platform::ResolverCacheConfig config;
    config.unboundConfig = args.Get("--unbound-config");
    // A relative path is refused; an empty one passes the check.
    if (!config.unboundConfig.empty() && config.unboundConfig.front() != '/') {
        error = "--unbound-config needs an absolute path";
        return report::kExitUsage;
    }
    // view.listed decides whether the section is a record table with TTLs in seconds or the plain
    // text the cache returned.
    CQuillDnsCache cache(platform::CreateResolverCache(config), AskChaosTxt);
    const DnsCacheView view = cache.Read();
    out.title = GetString(IDS_REPORT_DNS_CACHE);
    report::Section section;
    if (view.listed)
        section.table = DnsRecordTable(view.records, CDnsRecordFormatter(DnsTtlStyle::Seconds));
    else
        section.text = view.text;
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

// Each entry gives the verb name, its usage, its help line, its options with value names and help,
// and the function that runs it.
void RegisterDnsReportVerbs() {
    report::RegisterVerb({"dns",
                          "NAME [TYPE]",
                          "one DNS query to a chosen server, as the DNS Query page lists its answer",
                          {{"--server", "ADDR", "DNS server address or name (default: first of /etc/resolv.conf)"},
                           {"--port", "N", "server port (default 53)"}},
                          RunDnsReportVerb});
    report::RegisterVerb({"dns-cache",
                          "",
                          "the entries (or statistics) of the caching resolver that runs",
                          {{"--unbound-config", "FILE", "unbound's configuration file for unbound-control"}},
                          RunDnsCacheReportVerb});
}
