#pragma once
// The kernel's protocol counters of the calling process's network namespace:
// /proc/net/snmp (IPv4 IP, ICMP, TCP for both families, UDP), /proc/net/snmp6
// (IPv6 IP, ICMPv6 with the per-type counts, UDP over IPv6) and
// /proc/net/netstat (the kernel's extended counters).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Counter name to value. Paired tables are keyed "<table>.<name>"
// ("Tcp.ActiveOpens", "Icmp.InEchos", "TcpExt.TCPTimeouts"); snmp6 keeps its
// own names ("Ip6InReceives", "Icmp6InType128"). Two settings complete the
// IPv6 side: "ipv6.forwarding" (0 or 1) and "ipv6.hop_limit".
using ProtocolCounters = std::map<std::string, int64_t, std::less<>>;

// Reads the "<Table>: name name ..." / "<Table>: value value ..." line pairs.
void ParsePairedCounterLines(std::string_view text, ProtocolCounters& counters);
// Reads "name value" lines.
void ParseNamedCounterLines(std::string_view text, ProtocolCounters& counters);

class IProtocolCounterSource {
public:
    virtual ~IProtocolCounterSource() = default;
    // Replaces `counters` with the current values; 0 or the errno of
    // /proc/net/snmp. The IPv6 files are optional (IPv6 may be off): their
    // counters are then simply absent.
    virtual int Read(ProtocolCounters& counters) = 0;
};

std::unique_ptr<IProtocolCounterSource> CreateProtocolCounterSource();

}  // namespace platform
