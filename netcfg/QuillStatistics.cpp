/*
 * Turns the platform's protocol counters into the rows of the statistics tabs. Refresh reads the
 * counters into a map of named values, adds the table sizes under the Tables.* keys the row tables
 * use, and keeps the map. Rows then walks a fixed table of string ids and counter keys for the
 * chosen tab, looking each key up in that map. StatsValueText turns one cell into the text shown,
 * with the special formats some rows need. Rows reads only what the last successful Refresh kept.
 */
#include "netcfg/QuillStatistics.h"

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/NumberText.h"

namespace {

// A row of the table below: its name and the counter keys of its two columns
// (nullptr: the kernel keeps no such counter).
struct RowSource {
    uint32_t nameString;
    // Key of the first column; a null key leaves that column's cell without a value, which
    // StatsValueText shows as empty text.
    const char* first;
    const char* second;
    // One format serves both columns of the row.
    StatsFormat format = StatsFormat::Number;
};

// TCP rows fill only the first column; the last row's key is one that Refresh sets from the table
// sizes.
const RowSource kTcpRows[] = {
    {IDS_TCP_RTO_ALGORITHM, "Tcp.RtoAlgorithm", nullptr, StatsFormat::RtoAlgorithm},
    {IDS_TCP_RTO_MIN, "Tcp.RtoMin", nullptr},
    {IDS_TCP_RTO_MAX, "Tcp.RtoMax", nullptr},
    {IDS_TCP_MAX_CONN, "Tcp.MaxConn", nullptr, StatsFormat::MaxConnections},
    {IDS_TCP_ACTIVE_OPENS, "Tcp.ActiveOpens", nullptr},
    {IDS_TCP_PASSIVE_OPENS, "Tcp.PassiveOpens", nullptr},
    {IDS_TCP_ATTEMPT_FAILS, "Tcp.AttemptFails", nullptr},
    {IDS_TCP_ESTAB_RESETS, "Tcp.EstabResets", nullptr},
    {IDS_TCP_CURR_ESTAB, "Tcp.CurrEstab", nullptr},
    {IDS_TCP_IN_SEGS, "Tcp.InSegs", nullptr},
    {IDS_TCP_OUT_SEGS, "Tcp.OutSegs", nullptr},
    {IDS_TCP_RETRANS_SEGS, "Tcp.RetransSegs", nullptr},
    {IDS_TCP_IN_ERRS, "Tcp.InErrs", nullptr},
    {IDS_TCP_OUT_RSTS, "Tcp.OutRsts", nullptr},
    {IDS_TCP_NUM_CONNS, "Tables.TcpSockets", nullptr},
};

// UDP rows put IPv4 counters in the first column and IPv6 ones in the second; the last row counts
// sockets from the table sizes.
const RowSource kUdpRows[] = {
    {IDS_UDP_IN_DATAGRAMS, "Udp.InDatagrams", "Udp6InDatagrams"},
    {IDS_UDP_OUT_DATAGRAMS, "Udp.OutDatagrams", "Udp6OutDatagrams"},
    {IDS_UDP_NO_PORTS, "Udp.NoPorts", "Udp6NoPorts"},
    {IDS_UDP_IN_ERRORS, "Udp.InErrors", "Udp6InErrors"},
    {IDS_UDP_NUM_ADDRS, "Tables.Udp4Sockets", "Tables.Udp6Sockets"},
};

// IP rows, IPv4 then IPv6 column; the forwarding row's two values use different scales, which
// StatsFormat::Forwarding handles, and the routing-discards row has no key in either column, so
// both its cells stay empty.
const RowSource kIpRows[] = {
    {IDS_IP_FORWARDING, "Ip.Forwarding", "ipv6.forwarding", StatsFormat::Forwarding},
    {IDS_IP_DEFAULT_TTL, "Ip.DefaultTTL", "ipv6.hop_limit"},
    {IDS_IP_IN_RECEIVES, "Ip.InReceives", "Ip6InReceives"},
    {IDS_IP_IN_HDR_ERRORS, "Ip.InHdrErrors", "Ip6InHdrErrors"},
    {IDS_IP_IN_ADDR_ERRORS, "Ip.InAddrErrors", "Ip6InAddrErrors"},
    {IDS_IP_FORW_DATAGRAMS, "Ip.ForwDatagrams", "Ip6OutForwDatagrams"},
    {IDS_IP_IN_UNKNOWN_PROTOS, "Ip.InUnknownProtos", "Ip6InUnknownProtos"},
    {IDS_IP_IN_DISCARDS, "Ip.InDiscards", "Ip6InDiscards"},
    {IDS_IP_IN_DELIVERS, "Ip.InDelivers", "Ip6InDelivers"},
    {IDS_IP_OUT_REQUESTS, "Ip.OutRequests", "Ip6OutRequests"},
    {IDS_IP_ROUTING_DISCARDS_NONE, nullptr, nullptr},
    {IDS_IP_OUT_DISCARDS, "Ip.OutDiscards", "Ip6OutDiscards"},
    {IDS_IP_OUT_NO_ROUTES, "Ip.OutNoRoutes", "Ip6OutNoRoutes"},
    {IDS_IP_REASM_TIMEOUT, "Ip.ReasmTimeout", "Ip6ReasmTimeout"},
    {IDS_IP_REASM_REQDS, "Ip.ReasmReqds", "Ip6ReasmReqds"},
    {IDS_IP_REASM_OKS, "Ip.ReasmOKs", "Ip6ReasmOKs"},
    {IDS_IP_REASM_FAILS, "Ip.ReasmFails", "Ip6ReasmFails"},
    {IDS_IP_FRAG_OKS, "Ip.FragOKs", "Ip6FragOKs"},
    {IDS_IP_FRAG_FAILS, "Ip.FragFails", "Ip6FragFails"},
    {IDS_IP_FRAG_CREATES, "Ip.FragCreates", "Ip6FragCreates"},
    {IDS_IP_NUM_IF, "Tables.Links", "Tables.Ipv6Links"},
    {IDS_IP_NUM_ADDR, "Tables.Ipv4Addresses", "Tables.Ipv6Addresses"},
    {IDS_IP_NUM_ROUTES, "Tables.Ipv4Routes", "Tables.Ipv6Routes"},
};

// ICMPv4 rows: received in the first column, sent in the second.
const RowSource kIcmpRows[] = {
    {IDS_ICMP_MESSAGES, "Icmp.InMsgs", "Icmp.OutMsgs"},
    {IDS_ICMP_ERRORS, "Icmp.InErrors", "Icmp.OutErrors"},
    {IDS_ICMP_DEST_UNREACHABLE, "Icmp.InDestUnreachs", "Icmp.OutDestUnreachs"},
    {IDS_ICMP_TIME_EXCEEDED, "Icmp.InTimeExcds", "Icmp.OutTimeExcds"},
    {IDS_ICMP_PARAM_PROBLEMS, "Icmp.InParmProbs", "Icmp.OutParmProbs"},
    {IDS_ICMP_SOURCE_QUENCH, "Icmp.InSrcQuenchs", "Icmp.OutSrcQuenchs"},
    {IDS_ICMP_REDIRECTS, "Icmp.InRedirects", "Icmp.OutRedirects"},
    {IDS_ICMP_ECHO_REQUESTS, "Icmp.InEchos", "Icmp.OutEchos"},
    {IDS_ICMP_ECHO_REPLIES, "Icmp.InEchoReps", "Icmp.OutEchoReps"},
    {IDS_ICMP_TIMESTAMP_REQUESTS, "Icmp.InTimestamps", "Icmp.OutTimestamps"},
    {IDS_ICMP_TIMESTAMP_REPLIES, "Icmp.InTimestampReps", "Icmp.OutTimestampReps"},
    {IDS_ICMP_MASK_REQUESTS, "Icmp.InAddrMasks", "Icmp.OutAddrMasks"},
    {IDS_ICMP_MASK_REPLIES, "Icmp.InAddrMaskReps", "Icmp.OutAddrMaskReps"},
};

// The ICMPv6 rows after messages and errors: message type and name.
const std::pair<int, uint32_t> kIcmp6Types[] = {
    {1, IDS_ICMP_DEST_UNREACHABLE}, {2, IDS_ICMP_PACKET_TOO_BIG},  {3, IDS_ICMP_TIME_EXCEEDED},
    {4, IDS_ICMP_PARAM_PROBLEMS},   {128, IDS_ICMP_ECHO_REQUESTS}, {129, IDS_ICMP_ECHO_REPLIES},
    {130, IDS_ICMP6_MLD_QUERY},     {131, IDS_ICMP6_MLD_REPORT},   {132, IDS_ICMP6_MLD_DONE},
    {133, IDS_ICMP6_ROUTER_SOLICIT}, {134, IDS_ICMP6_ROUTER_ADVERT}, {135, IDS_ICMP6_NEIGHBOR_SOLICIT},
    {136, IDS_ICMP6_NEIGHBOR_ADVERT}, {137, IDS_ICMP6_REDIRECT},   {138, IDS_ICMP6_ROUTER_RENUMBERING},
};

// A null key and a key the map lacks both give no value, so the cell shows empty text rather than
// 0.
std::optional<int64_t> Find(const platform::ProtocolCounters& counters, const char* key) {
    if (!key) return std::nullopt;
    const auto it = counters.find(std::string_view(key));
    if (it == counters.end()) return std::nullopt;
    return it->second;
}

template <size_t N>
void AddRows(const RowSource (&sources)[N], const platform::ProtocolCounters& counters,
             std::vector<CStatsRow>& rows) {
    // Rows are appended in table order after any already in `rows`, such as the ICMPv4 heading.
    for (const RowSource& source : sources) {
        CStatsRow row;
        row.nameString = source.nameString;
        row.values[0] = {Find(counters, source.first), source.format};
        row.values[1] = {Find(counters, source.second), source.format};
        rows.push_back(row);
    }
}

// The ICMPv6 part. The kernel lists a message type only once it has counted
// one, so a type it does not list counts 0.
void AddIcmp6Rows(const platform::ProtocolCounters& counters, std::vector<CStatsRow>& rows) {
    // These cells get only a value; their format is left as CStatsValue's default.
    auto add = [&](uint32_t name, std::optional<int64_t> in, std::optional<int64_t> out) {
        CStatsRow row;
        row.nameString = name;
        row.values[0].value = in;
        row.values[1].value = out;
        rows.push_back(row);
    };
    add(IDS_ICMP_MESSAGES, Find(counters, "Icmp6InMsgs"), Find(counters, "Icmp6OutMsgs"));
    add(IDS_ICMP_ERRORS, Find(counters, "Icmp6InErrors"), Find(counters, "Icmp6OutErrors"));
    for (const auto& [type, name] : kIcmp6Types) {
        // Keys are built from the type number: type 128 gives Icmp6InType128 and Icmp6OutType128.
        const std::string in = "Icmp6InType" + std::to_string(type);
        const std::string out = "Icmp6OutType" + std::to_string(type);
        // value_or(0) turns an unlisted type into 0, while missing message and error totals above
        // stay empty.
        add(name, Find(counters, in.c_str()).value_or(0), Find(counters, out.c_str()).value_or(0));
    }
}

// A heading row sets only its text.
CStatsRow Heading(const char* text) {
    CStatsRow row;
    row.heading = text;
    return row;
}

}  // namespace

// A null counter source means the platform's own; m_sizes may end up null, and Refresh then adds
// no table sizes.
CQuillStatistics::CQuillStatistics(std::unique_ptr<platform::IProtocolCounterSource> source,
                                   std::unique_ptr<platform::ITableSizeSource> sizes)
    : m_sizes(sizes ? std::move(sizes) : source ? nullptr : platform::CreateTableSizeSource()),
      m_source(source ? std::move(source) : platform::CreateProtocolCounterSource()) {}

uint32_t CQuillStatistics::Refresh() {
    platform::ProtocolCounters counters;
    // A failed read returns before m_counters is touched, so the previous counters stay.
    if (int error = m_source->Read(counters)) return static_cast<uint32_t>(error);
    if (m_sizes) {
        platform::TableSizes sizes;
        // The sizes read's result is not checked: each size that is not set adds no key, so its
        // cell stays empty.
        m_sizes->Read(sizes);
        const std::pair<const char*, const std::optional<uint64_t>&> counts[] = {
            {"Tables.TcpSockets", sizes.tcpSockets},        {"Tables.Udp4Sockets", sizes.udpSockets[0]},
            {"Tables.Udp6Sockets", sizes.udpSockets[1]},    {"Tables.Links", sizes.links},
            {"Tables.Ipv6Links", sizes.ipv6Links},          {"Tables.Ipv4Addresses", sizes.addresses[0]},
            {"Tables.Ipv6Addresses", sizes.addresses[1]},   {"Tables.Ipv4Routes", sizes.routes[0]},
            {"Tables.Ipv6Routes", sizes.routes[1]},
        };
        for (const auto& [key, value] : counts)
            if (value) counters[key] = static_cast<int64_t>(*value);
    }
    m_counters = std::move(counters);
    return 0;
}

std::vector<CStatsRow> CQuillStatistics::Rows(StatsTab tab) const {
    std::vector<CStatsRow> rows;
    switch (tab) {
    case StatsTab::Tcp: AddRows(kTcpRows, m_counters, rows); break;
    case StatsTab::Udp: AddRows(kUdpRows, m_counters, rows); break;
    case StatsTab::Ip: AddRows(kIpRows, m_counters, rows); break;
    case StatsTab::Icmp: {
        // The ICMP tab gets its ICMPv4 and ICMPv6 headings only when the counters hold
        // Icmp6InMsgs; without it the tab is the plain ICMPv4 rows.
        const bool haveIpv6 = m_counters.count(std::string_view("Icmp6InMsgs")) != 0;
        if (haveIpv6) rows.push_back(Heading("ICMPv4"));
        AddRows(kIcmpRows, m_counters, rows);
        if (haveIpv6) {
            rows.push_back(Heading("ICMPv6"));
            AddIcmp6Rows(m_counters, rows);
        }
        break;
    }
    }
    return rows;
}

std::string StatsValueText(const CStatsValue& cell) {
    // A cell without a value shows empty text whatever its format.
    if (!cell.value) return {};
    const int64_t value = *cell.value;
    switch (cell.format) {
    case StatsFormat::RtoAlgorithm:
        // 2 and 4 have their own texts; any other value shows the text for other algorithms.
        return GetString(value == 2 ? IDS_TCP_RTO_CONSTANT : value == 4 ? IDS_TCP_RTO_VANJ : IDS_TCP_RTO_OTHER);
    case StatsFormat::MaxConnections:
        // -1 shows the dynamic text; any other value falls through to the plain number.
        if (value == -1) return GetString(IDS_TCP_MAX_CONN_DYNAMIC);
        break;
    case StatsFormat::Forwarding:
        // IPv4 says 1 forwarding, 2 not; the IPv6 setting says 1 or 0.
        return GetString(value == 1 ? IDS_FLAG_YES : IDS_FLAG_NO);
    case StatsFormat::Number: break;
    }
    // The value is formatted as an unsigned number.
    return FormatNumber(static_cast<uint64_t>(value));
}
