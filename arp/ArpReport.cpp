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

// A fresh table of its own: the verb reports one snapshot, named and with
// its interface addresses as the page's list shows them.
int RunArp(const report::Arguments&, report::Document& out, std::string& error) {
    CQuillArpTable table(platform::CreateNeighbourTable());
    try {
        table.Refresh();
    } catch (const CQuillException& failure) {
        error = FormatSystemError(failure.GetCode());
        return report::kExitFailed;
    }
    CQuillIpMap addresses;
    addresses.Refresh();  // without addresses the interface column stays unknown

    out.title = GetString(IDS_REPORT_ARP);
    report::Section section;
    report::Table& list = section.table;
    list.columns = {{"address", GetString(IDS_COL_IP_ADDRESS), false, 95},
                    {"host_name", GetString(IDS_COL_HOST_NAME), false, 120},
                    {"mac_address", GetString(IDS_COL_MAC_ADDRESS), false, 120},
                    {"interface", GetString(IDS_COL_INTERFACE_ADDRESS), false, 95},
                    {"type", GetString(IDS_COL_TYPE), false, 50},
                    {"interface_name", GetString(IDS_COL_INTERFACE), false, 70}};
    for (CArpEntry entry : table.Entries()) {
        FillInterface(entry, addresses);
        entry.hostName = CQuillHostCache::GetInstance().Find(CIpAddress::FromIpv4(entry.address));
        list.rows.push_back(ArpRowTexts(entry));
    }
    report::ApplyStoredColumns(list, SettingsNames::kArp);
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

}  // namespace

void RegisterArpReportVerbs() {
    report::RegisterVerb({"arp", "", "the IPv4 neighbour (ARP) cache", {}, RunArp});
}
