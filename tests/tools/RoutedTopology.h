#pragma once
// A routed topology inside the test's private namespace: this namespace is
// the host, "router" a namespace that forwards, "target" the namespace of
// the host to reach, joined by two veth links; behind the router a second
// path leads through "silent", a router that forwards but never sends a
// packet of its own (no time exceeded, no echo reply), to "far":
//
//   host h0 ── r0 router r1 ── t0 target
//                    r2 ── s0 silent s1 ── f0 far
//
// Each link has an IPv4 /24 and an IPv6 /64. On the router, a third prefix
// of each family is unreachable (ICMP errors) and a fourth is a black hole
// (silence). ICMP error rate limits are off in the routers and the targets,
// so back-to-back probes are all answered.
#include <string>

namespace testsupport {

struct RoutedTopology {
    std::string hostAddress = "10.71.1.1", routerNear = "10.71.1.2";
    std::string routerFar = "10.71.2.1", target = "10.71.2.2";
    std::string unreachable = "10.71.3.3", silent = "10.71.4.4";
    std::string hostAddress6 = "fd71:1::1", routerNear6 = "fd71:1::2";
    std::string routerFar6 = "fd71:2::1", target6 = "fd71:2::2";
    std::string unreachable6 = "fd71:3::3", silent6 = "fd71:4::4";
    // The path through the silent router: hop 1 the router, hop 2 silent, hop 3 far.
    std::string routerSide = "10.71.5.1", silentNear = "10.71.5.2", silentFar = "10.71.6.1", far = "10.71.6.2";
    std::string routerSide6 = "fd71:5::1", silentNear6 = "fd71:5::2", silentFar6 = "fd71:6::1", far6 = "fd71:6::2";
};

// Builds the topology with the given addresses (the prefixes are their /24
// and /64). Throws on failure.
void BuildRoutedTopology(const RoutedTopology& topology = {});

// Lets this namespace's users open ICMP datagram sockets (ping_group_range),
// or forbids it.
void AllowPingSockets(bool allow);

}  // namespace testsupport
