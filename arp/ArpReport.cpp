/*
 * Registers the `arp` report verb, which prints one snapshot of the kernel neighbour cache as a
 * table. RunArp reads the `--family` option and refreshes a table of its own and a fresh address
 * map. It names each shown entry and adds its interface data, then fills rows in the same column
 * order as the page's list. The page's stored column settings are applied at the end. A failed
 * refresh becomes an error text and a failure exit code.
 */
#include "arp/ArpReport.h"

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/report/CommandReport.h"
#include "arp/ArpText.h"
#include "arp/QuillArpTable.h"
#include "platform/IpAddress.h"
#include "core/QuillException.h"
#include "core/QuillIpMap.h"
#include "core/SystemError.h"
#include "names/HostCache.h"

namespace {

// "4", "6" or "all" as the page's family filter.
bool ParseArpFamily(const std::string& word, EArpFamilyFilter& filter) {
    // Only these three exact words are accepted, and `filter` is left unchanged on any other.
    if (word == "4") filter = EArpFamilyFilter::kIpv4;
    else if (word == "6") filter = EArpFamilyFilter::kIpv6;
    else if (word == "all") filter = EArpFamilyFilter::kBoth;
    else return false;
    return true;
}

// A fresh table of its own: the verb reports one snapshot, named and with
// its interface addresses as the page's list shows them.
int RunArp(const report::Arguments& arguments, report::Document& out, std::string& error) {
    // Without the option the report shows IPv4 only.
    const std::string familyWord = arguments.Get("--family", "4");
    EArpFamilyFilter family = EArpFamilyFilter::kIpv4;
    if (!ParseArpFamily(familyWord, family)) {
        error = "--family takes 4, 6 or all, not " + familyWord;
        return report::kExitUsage;
    }
    CQuillArpTable table(platform::CreateNeighbourTable());
    try {
        // Only a CQuillException is caught; its code becomes the error text and the verb exits as
        // failed.
        table.Refresh();
    } catch (const CQuillException& failure) {
        error = FormatSystemError(failure.GetCode());
        return report::kExitFailed;
    }
    CQuillIpMap addresses;
    // The map's own failures are not checked here; a failed refresh only leaves interfaces
    // unresolved.
    addresses.Refresh();  // without addresses the interface column stays unknown

    out.title = GetString(IDS_REPORT_ARP);
    report::Section section;
    report::Table& list = section.table;
    using Shown = report::Column::Shown;
    // Order matters: each row is ArpRowTexts followed by the router and family values, so these
    // nine columns must line up with that sequence.
    list.columns = {{"address", GetString(IDS_COL_IP_ADDRESS), false, 95},
                    {"host_name", GetString(IDS_COL_HOST_NAME), false, 120},
                    {"mac_address", GetString(IDS_COL_MAC_ADDRESS), false, 120},
                    {"interface", GetString(IDS_COL_INTERFACE_ADDRESS), false, 95},
                    {"type", GetString(IDS_COL_TYPE), false, 50},
                    {"interface_name", GetString(IDS_COL_INTERFACE), false, 70},
                    {"state", GetString(IDS_COL_STATE), false, 90},
                    // JSON: the router mark as a boolean, the family as a number.
                    {"router", GetString(IDS_ARP_ROUTER), false, 40, Shown::kJsonOnly, true},
                    {"family", GetString(IDS_RULE_COL_FAMILY), true, 40, Shown::kJsonOnly}};
    // Taken by value, so filling the interface and host name changes only this copy, not the
    // table.
    for (CArpEntry entry : table.Entries()) {
        if (!ArpFamilyShown(family, entry)) continue;
        FillInterface(entry, addresses);
        // The name comes from the shared host cache as it stands; the report does not wait for
        // lookups.
        entry.hostName = CQuillHostCache::GetInstance().Find(entry.address);
        std::vector<std::string> row = ArpRowTexts(entry);
        // Router and family as "1"/"0" and "6"/"4", the two JSON-only columns at the end.
        row.push_back(entry.router ? "1" : "0");
        row.push_back(entry.address.IsIpv6() ? "6" : "4");
        list.rows.push_back(std::move(row));
    }
    // Uses the same settings key as the ARP page, so the report follows the page's saved column
    // layout.
    report::ApplyStoredColumns(list, SettingsNames::kArp);
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

}  // namespace

void RegisterArpReportVerbs() {
    // The handler is RunArp, and the single option, --family, is listed with its accepted values.
    report::RegisterVerb({"arp",
                          "",
                          "the neighbour cache: ARP (IPv4) and neighbour discovery (IPv6)",
                          {{"--family", "4|6|all", "the address family (default 4)"}},
                          RunArp});
}
