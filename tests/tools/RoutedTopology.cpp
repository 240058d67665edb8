/*
 * Builds a routed test network from namespaces and veth pairs: the host reaches a router
 * namespace, a target behind it, and a far namespace behind a silent router, with IPv4 and IPv6
 * addresses on every link. BuildRoutedTopology sets up the host, router and target, then calls
 * BuildSilentPath and returns only once no IPv6 address is tentative. The router answers one
 * prefix with "unreachable" and drops another in a black hole, so probes meet an error, silence or
 * a reply. Sysctl and the wait throw runtime_error on failure. AllowPingSockets switches
 * unprivileged ICMP sockets on or off for the whole range of group ids.
 */
#include "RoutedTopology.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/Netns.h"
#include "support/Process.h"

namespace testsupport {
namespace {

// "10.71.1.1" -> "10.71.1.0/24"; "fd71:1::1" -> "fd71:1::/64".
std::string Prefix(const std::string& address) {
    // The last colon-separated group is taken as the host part, so "fd71:1::1" keeps "fd71:1::".
    if (address.find(':') != std::string::npos) return address.substr(0, address.rfind(':') + 1) + "/64";
    return address.substr(0, address.rfind('.') + 1) + "0/24";
}

// For example, InNamespace("far", "link set lo up") passes "-n far link set lo up" to Ip.
void InNamespace(const std::string& ns, const std::string& words) { Ip("-n " + ns + " " + words); }

// Link-local addresses made before duplicate address detection was switched
// off in a namespace stay tentative for a moment, and neighbour discovery
// waits for them: the topology is ready once no address is tentative.
void WaitForUsableAddresses() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        bool tentative = false;
        // The host's namespace plus the four others; any output means some address is still
        // tentative, and once one is found, || skips the remaining commands.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"ip", "-6", "addr", "show", "tentative"},
              {"ip", "-n", "router", "-6", "addr", "show", "tentative"},
              {"ip", "-n", "target", "-6", "addr", "show", "tentative"},
              {"ip", "-n", "silent", "-6", "addr", "show", "tentative"},
              {"ip", "-n", "far", "-6", "addr", "show", "tentative"}})
            tentative = tentative || !RunCommand(command).output.empty();
        if (!tentative) return;
        // The deadline is checked only after a full round, so a round that finds nothing tentative
        // still returns.
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("IPv6 addresses stay tentative");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polling the kernel's address state
    }
}

// -w writes the setting and -q silences the echo, so output is only present on an error, which
// becomes part of the exception.
void Sysctl(const std::string& ns, const std::string& setting) {
    auto result = RunCommand({"ip", "netns", "exec", ns, "sysctl", "-qw", setting});
    if (result.exitCode != 0) throw std::runtime_error("sysctl " + setting + " in " + ns + ": " + result.output);
}

// router r2 ── s0 silent s1 ── f0 far, with the host's and the router's
// routes to far's prefixes. Everything the silent router makes itself (ICMP
// errors, echo replies) meets a black hole: a rule for packets of local
// origin ("iif lo") sends them to a table that holds nothing else.
void BuildSilentPath(const RoutedTopology& t) {
    // Duplicate address detection is turned off so addresses come up usable, and ICMP rate limits
    // are set to 0 so no error a test waits for is held back.
    for (const char* ns : {"silent", "far"}) {
        Ip(std::string("netns add ") + ns);
        InNamespace(ns, "link set lo up");
        Sysctl(ns, "net.ipv6.conf.all.accept_dad=0");
        Sysctl(ns, "net.ipv6.conf.default.accept_dad=0");
        Sysctl(ns, "net.ipv4.icmp_ratelimit=0");
        Sysctl(ns, "net.ipv6.icmp.ratelimit=0");
    }
    // Forwarding lets silent pass packets between s0 and s1 even though it never answers itself.
    Sysctl("silent", "net.ipv4.ip_forward=1");
    Sysctl("silent", "net.ipv6.conf.all.forwarding=1");
    InNamespace("router", "link add r2 type veth peer name s0 netns silent");
    InNamespace("silent", "link add s1 type veth peer name f0 netns far");
    // The members are references into t, which outlives this loop.
    const struct {
        const char* ns;
        const char* link;
        const std::string& ipv4;
        const std::string& ipv6;
    } ends[] = {{"router", "r2", t.routerSide, t.routerSide6},
                {"silent", "s0", t.silentNear, t.silentNear6},
                {"silent", "s1", t.silentFar, t.silentFar6},
                {"far", "f0", t.far, t.far6}};
    for (const auto& end : ends) {
        InNamespace(end.ns, "addr add " + end.ipv4 + "/24 dev " + end.link);
        InNamespace(end.ns, "-6 addr add " + end.ipv6 + "/64 dev " + end.link + " nodad");
        InNamespace(end.ns, std::string("link set ") + end.link + " up");
    }
    // Host and router routes send far's prefixes hop by hop toward far, and the default routes of
    // silent and far give replies the way back.
    Ip("route add " + Prefix(t.far) + " via " + t.routerNear);
    Ip("-6 route add " + Prefix(t.far6) + " via " + t.routerNear6);
    InNamespace("router", "route add " + Prefix(t.far) + " via " + t.silentNear);
    InNamespace("router", "-6 route add " + Prefix(t.far6) + " via " + t.silentNear6);
    InNamespace("silent", "route add default via " + t.routerSide);
    InNamespace("silent", "-6 route add default via " + t.routerSide6);
    InNamespace("far", "route add default via " + t.silentFar);
    InNamespace("far", "-6 route add default via " + t.silentFar6);
    // Preference 10 is looked up before the main table, so packets silent makes itself go to table
    // 100, whose only route is the black hole, while forwarded packets arrive on s0 or s1 and are
    // untouched.
    for (const char* family : {"-4", "-6"}) {
        InNamespace("silent", std::string(family) + " rule add iif lo lookup 100 pref 10");
        InNamespace("silent", std::string(family) + " route add blackhole default table 100");
    }
}

}  // namespace

void BuildRoutedTopology(const RoutedTopology& t) {
    // IPv6 addresses without duplicate address detection are usable at once.
    std::ofstream("/proc/sys/net/ipv6/conf/default/accept_dad") << 0;
    AddVethPair("h0", t.hostAddress + "/24", "r0", "");
    AddRouterNamespace("router", "r0", t.routerNear + "/24");
    // r1 is created inside router, while its peer t0 starts in the current namespace.
    Ip("link add r1 netns router type veth peer name t0");
    AddRouterNamespace("target", "t0", t.target + "/24");
    for (const char* ns : {"router", "target"}) {
        Sysctl(ns, "net.ipv6.conf.all.accept_dad=0");
        Sysctl(ns, "net.ipv6.conf.default.accept_dad=0");
        Sysctl(ns, "net.ipv4.icmp_ratelimit=0");
        Sysctl(ns, "net.ipv6.icmp.ratelimit=0");
    }
    Sysctl("router", "net.ipv6.conf.all.forwarding=1");
    InNamespace("router", "addr add " + t.routerFar + "/24 dev r1");
    InNamespace("router", "link set r1 up");

    Ip("-6 addr add " + t.hostAddress6 + "/64 dev h0 nodad");
    InNamespace("router", "-6 addr add " + t.routerNear6 + "/64 dev r0 nodad");
    InNamespace("router", "-6 addr add " + t.routerFar6 + "/64 dev r1 nodad");
    InNamespace("target", "-6 addr add " + t.target6 + "/64 dev t0 nodad");

    // All three prefixes go via the router, which alone decides whether they get a reply, an error
    // or nothing.
    for (const std::string& prefix : {Prefix(t.target), Prefix(t.unreachable), Prefix(t.silent)})
        Ip("route add " + prefix + " via " + t.routerNear);
    for (const std::string& prefix : {Prefix(t.target6), Prefix(t.unreachable6), Prefix(t.silent6)})
        Ip("-6 route add " + prefix + " via " + t.routerNear6);
    InNamespace("target", "route add default via " + t.routerFar);
    InNamespace("target", "-6 route add default via " + t.routerFar6);
    // An "unreachable" route makes the router send an ICMP unreachable error, and a "blackhole"
    // route drops packets without a word.
    InNamespace("router", "route add unreachable " + Prefix(t.unreachable));
    InNamespace("router", "route add blackhole " + Prefix(t.silent));
    InNamespace("router", "-6 route add unreachable " + Prefix(t.unreachable6));
    InNamespace("router", "-6 route add blackhole " + Prefix(t.silent6));
    BuildSilentPath(t);
    WaitForUsableAddresses();
}

// ping_group_range takes the lowest and highest group id that may open ICMP datagram sockets; "1
// 0" has its lowest above its highest, so no group may.
void AllowPingSockets(bool allow) {
    std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
    range << (allow ? "0 2147483647" : "1 0");
    if (!range) throw std::runtime_error("cannot write ping_group_range");
}

}  // namespace testsupport
