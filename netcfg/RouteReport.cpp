#include "netcfg/RouteReport.h"

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/report/CommandReport.h"
#include "core/NumberText.h"
#include "core/SystemError.h"
#include "netcfg/RouteText.h"

std::string RouteTypeText(uint32_t type) {
    switch (type) {
    case kRouteTypeOther: return GetString(IDS_TYPE_OTHER);
    case kRouteTypeInvalid: return GetString(IDS_TYPE_INVALID);
    case kRouteTypeDirect: return GetString(IDS_ROUTE_TYPE_DIRECT);
    case kRouteTypeIndirect: return GetString(IDS_ROUTE_TYPE_INDIRECT);
    default: return GetString(IDS_NOT_AVAILABLE);
    }
}

std::vector<std::string> RouteRowTexts(const CRouteRow& row, int number) {
    return {std::to_string(number) + (row.persistent ? "*" : ""),
            Ipv4Text(row.destination),
            Ipv4Text(row.mask),
            Ipv4Text(row.nextHop),
            row.interfaceAddress ? Ipv4Text(row.interfaceAddress) : std::string(),
            FormatNumber(row.metric1),
            RouteTypeText(row.type)};
}

namespace {

int RunRoutes(const report::Arguments&, report::Document& out, std::string& error) {
    CQuillRoute routes;
    if (uint32_t code = routes.Refresh()) {
        error = FormatSystemError(code);
        return report::kExitFailed;
    }
    out.title = GetString(IDS_REPORT_ROUTES);
    report::Section section;
    report::Table& table = section.table;
    table.columns = {{"number", GetString(IDS_COL_NUMBER)},
                     {"destination", GetString(IDS_ROUTE_DESTINATION)},
                     {"mask", GetString(IDS_COL_MASK)},
                     {"next_hop", GetString(IDS_ROUTE_NEXT_HOP)},
                     {"interface", GetString(IDS_COL_INTERFACE)},
                     {"metric", GetString(IDS_ROUTE_METRIC)},
                     {"type", GetString(IDS_COL_TYPE)}};
    int number = 0;
    for (const CRouteRow& row : routes.GetRows()) {
        std::vector<std::string> texts = RouteRowTexts(row, ++number);
        texts[5] = FormatNumber(row.metric1, false);  // a plain number in every format
        table.rows.push_back(std::move(texts));
    }
    table.columns[5].numeric = true;
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

}  // namespace

void RegisterRoutesReportVerbs() {
    report::RegisterVerb({"routes", "", "the IPv4 routing table (main table)", {}, RunRoutes});
}
