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

namespace {

// The hops' texts of one kind joined by ", ", empty ones left out.
template <typename Text>
std::string JoinHops(const CRouteRow& row, Text text) {
    std::string joined;
    for (const CRouteHop& hop : row.hops) {
        const std::string part = text(hop);
        if (part.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += part;
    }
    return joined;
}

std::string NextHopText(const CRouteRow& row) {
    const std::string hops = JoinHops(row, [](const CRouteHop& hop) { return hop.nextHop; });
    return hops.empty() ? Ipv4Text(row.nextHop) : hops;
}

}  // namespace

std::vector<std::string> RouteRowTexts(const CRouteRow& row, int number) {
    return {std::to_string(number) + (row.persistent ? "*" : ""),
            Ipv4Text(row.destination),
            Ipv4Text(row.mask),
            NextHopText(row),
            JoinHops(row, [](const CRouteHop& hop) {
                return hop.interfaceAddress ? Ipv4Text(hop.interfaceAddress) : std::string();
            }),
            FormatNumber(row.metric1),
            RouteTypeText(row.type),
            JoinHops(row, [](const CRouteHop& hop) { return hop.interfaceName; })};
}

std::string RouteDescription(const CRouteRow& row) {
    return FillFields(GetString(IDS_ROUTE_DESCRIPTION), {Ipv4Text(row.destination), std::to_string(MaskToPrefix(row.mask)),
                                                         NextHopText(row), std::to_string(row.metric1)});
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
    using Shown = report::Column::Shown;
    table.columns = {{"number", GetString(IDS_COL_NUMBER), false, 40, Shown::kTextOnly},
                     {"destination", GetString(IDS_ROUTE_DESTINATION)},
                     {"mask", GetString(IDS_COL_MASK)},
                     {"next_hop", GetString(IDS_ROUTE_NEXT_HOP)},
                     {"interface", GetString(IDS_COL_INTERFACE_ADDRESS)},
                     {"metric", GetString(IDS_ROUTE_METRIC), true},
                     {"type", GetString(IDS_COL_TYPE)},
                     {"interface_name", GetString(IDS_COL_INTERFACE)},
                     // JSON: the number as a number, the "*" as its own field.
                     {"number", GetString(IDS_COL_NUMBER), true, 40, Shown::kJsonOnly},
                     {"persistent", GetString(IDS_ROUTE_PERSISTENT), false, 40, Shown::kJsonOnly, true}};
    int number = 0;
    for (const CRouteRow& row : routes.GetRows()) {
        std::vector<std::string> texts = RouteRowTexts(row, ++number);
        texts[kRouteColMetric] = FormatNumber(row.metric1, false);  // a plain number in every format
        texts.push_back(std::to_string(number));
        texts.push_back(row.persistent ? "1" : "0");
        table.rows.push_back(std::move(texts));
    }
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

}  // namespace

void RegisterRoutesReportVerbs() {
    report::RegisterVerb({"routes", "", "the IPv4 routing table (main table)", {}, RunRoutes});
}
