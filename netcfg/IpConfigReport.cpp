/*
 * Builds the `interfaces`, `adapters` and `network` report verbs from the interface table, DHCP
 * leases, Samba settings and the system's network parameters. Each Run function fills a
 * report::Document with one section per interface or table. On failure it sets the error text and
 * returns a report exit code, which the caller receives. ReadInterfaces is the shared first step
 * of the two interface verbs, and PropertyTable turns property rows into the numbered three-column
 * table that every verb uses.
 */
#include "netcfg/IpConfigReport.h"

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/SettingsKeys.h"
#include "core/SystemError.h"
#include "netcfg/ExternalAddress.h"
#include "netcfg/QuillIfConfig.h"

namespace {

// Shared by the `interfaces` and `adapters` verbs. The option takes the interface name as its
// value.
const report::Option kInterfaceOption{"--interface", "NAME", "only the network interface of that name"};

// The row-number column that every table here starts with.
report::Column NumberColumn() { return {"number", GetString(IDS_COL_NUMBER), true, 30}; }

// The interfaces to write: every one, or the one --interface names.
int SelectRows(const report::Arguments& args, std::vector<CIfRow>& rows, std::string& error) {
    // Without --interface the rows stay as read, and all of them are written.
    if (!args.Has(kInterfaceOption.name)) return report::kExitOk;
    const std::string name = args.Get(kInterfaceOption.name);
    std::vector<CIfRow> selected;
    // Names are compared exactly. Matching rows are moved out, and any row left behind is dropped
    // when rows is replaced below.
    for (CIfRow& row : rows)
        if (row.link.name == name) selected.push_back(std::move(row));
    if (selected.empty()) {
        error = GetString(IDS_REPORT_NO_SUCH_INTERFACE, "%s", name);
        // A name that matches no interface counts as a usage error, not a system failure.
        return report::kExitUsage;
    }
    rows = std::move(selected);
    return report::kExitOk;
}

int ReadInterfaces(const report::Arguments& args, std::vector<CIfRow>& rows, std::string& error) {
    CQuillIfConfig table;
    // A nonzero Refresh result is a system error code. It becomes the message, and the verb fails.
    if (uint32_t code = table.Refresh()) {
        error = FormatSystemError(code);
        return report::kExitFailed;
    }
    rows = table.GetRows();
    return SelectRows(args, rows, error);
}

int RunInterfaces(const report::Arguments& args, report::Document& out, std::string& error) {
    std::vector<CIfRow> rows;
    // Any nonzero status from reading or selecting is passed up unchanged, with the error already
    // set.
    if (int status = ReadInterfaces(args, rows, error)) return status;
    out.title = GetString(IDS_REPORT_INTERFACES);
    for (const CIfRow& row : rows) {
        report::Section section;
        section.heading = InterfaceDescription(row.link);
        section.table = PropertyTable(InterfaceProperties(row));
        out.sections.push_back(std::move(section));
    }
    return report::kExitOk;
}

int RunAdapters(const report::Arguments& args, report::Document& out, std::string& error) {
    std::vector<CIfRow> rows;
    if (int status = ReadInterfaces(args, rows, error)) return status;
    // Only non-loopback interfaces count as adapters, so the selection by --interface comes first
    // and the loopback filter second.
    rows = AdapterRows(rows);
    // The DHCP client access and the Samba settings are read once and shared by every adapter's
    // rows.
    const std::unique_ptr<platform::IDhcpClients> dhcp = platform::CreateDhcpClients();
    const platform::NetbiosSettings netbios = platform::ReadSambaConfig();
    out.title = GetString(IDS_REPORT_ADAPTERS);
    // With no adapters, the document still has its title and a heading that says so.
    if (rows.empty()) out.heading = GetString(IDS_ADAPTER_NO_ADAPTERS);
    for (const CIfRow& row : rows) {
        report::Section properties;
        properties.heading = row.link.name;
        properties.table = PropertyTable(AdapterProperties(row, CurrentLease(*dhcp, row), netbios));
        out.sections.push_back(std::move(properties));

        report::Section addresses;
        addresses.heading = GetString(IDS_ADAPTER_ADDRESS_LIST);
        addresses.table.columns = {NumberColumn(), {"address", GetString(IDS_COL_IP_ADDRESS), false, 140},
                                   {"mask", GetString(IDS_COL_MASK), false, 140}};
        // Numbering restarts at 1 for each adapter's address table and gateway table.
        int number = 0;
        for (const auto& [address, mask] : AdapterAddresses(row))
            addresses.table.rows.push_back({std::to_string(++number), address, mask});
        out.sections.push_back(std::move(addresses));

        report::Section gateways;
        gateways.heading = GetString(IDS_ADAPTER_GATEWAY);
        gateways.table.columns = {NumberColumn(), {"address", GetString(IDS_COL_IP_ADDRESS), false, 140}};
        number = 0;
        for (const std::string& gateway : AdapterGateways(row))
            gateways.table.rows.push_back({std::to_string(++number), gateway});
        out.sections.push_back(std::move(gateways));
    }
    return report::kExitOk;
}

int RunNetwork(const report::Arguments&, report::Document& out, std::string& error) {
    platform::NetworkParameters parameters;
    // A nonzero result from reading the parameters is a system error code, and the verb fails
    // without writing anything.
    if (int code = platform::CreateNetworkParameterSource()->Read(parameters)) {
        error = FormatSystemError(static_cast<uint32_t>(code));
        return report::kExitFailed;
    }
    out.title = GetString(IDS_REPORT_NETWORK_PARAMS);
    std::vector<CPropertyRow> rows = NetworkProperties(parameters);
    // As the tab's button does: asked only when the user configured a URL.
    ExternalAddressQuery query;
    // With an empty URL no request is made and the row shows the not-configured text. Otherwise
    // the query blocks this thread for up to query.timeoutMs.
    query.url = AppSettings().General.ExternalIpUrl.Get();
    rows.push_back({IDS_ROW_EXTERNAL_ADDRESS, ExternalAddressText(QueryExternalAddress(query), query.timeoutMs)});
    report::Section properties;
    properties.table = PropertyTable(rows);
    out.sections.push_back(std::move(properties));
    report::Section servers;
    servers.heading = GetString(IDS_REPORT_DNS_SERVERS);
    servers.table.columns = {NumberColumn(), {"address", GetString(IDS_COL_IP_ADDRESS), false, 120}};
    int number = 0;
    for (const std::string& server : parameters.dnsServers)
        servers.table.rows.push_back({std::to_string(++number), server});
    out.sections.push_back(std::move(servers));
    return report::kExitOk;
}

}  // namespace

// Rows are numbered from 1 in the given order. Each name is the language string of its id, and an
// empty value shows as "not available" through PropertyValueText.
report::Table PropertyTable(const std::vector<CPropertyRow>& rows) {
    report::Table table;
    table.columns = {NumberColumn(), {"property", GetString(IDS_COL_PROPERTY), false, 240},
                     {"value", GetString(IDS_COL_VALUE), false, 140}};
    int number = 0;
    for (const CPropertyRow& row : rows)
        table.rows.push_back({std::to_string(++number), GetString(row.nameString), PropertyValueText(row)});
    return table;
}

// Each Register function adds one verb with its name, description, options and run function.
void RegisterInterfacesReportVerbs() {
    report::RegisterVerb({"interfaces", "", "the network interfaces with addresses and counters", {kInterfaceOption},
                          RunInterfaces});
}

void RegisterAdaptersReportVerbs() {
    report::RegisterVerb({"adapters", "", "the network adapters with addresses and gateways", {kInterfaceOption},
                          RunAdapters});
}

void RegisterNetworkReportVerbs() {
    // The `network` verb takes no options.
    report::RegisterVerb({"network", "", "host name, domain, DNS servers, IP forwarding and the external address", {}, RunNetwork});
}
