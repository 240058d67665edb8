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
    if (address.find(':') != std::string::npos) return address.substr(0, address.rfind(':') + 1) + "/64";
    return address.substr(0, address.rfind('.') + 1) + "0/24";
}

void InNamespace(const std::string& ns, const std::string& words) { Ip("-n " + ns + " " + words); }

// Link-local addresses made before duplicate address detection was switched
// off in a namespace stay tentative for a moment, and neighbour discovery
// waits for them: the topology is ready once no address is tentative.
void WaitForUsableAddresses() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        bool tentative = false;
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"ip", "-6", "addr", "show", "tentative"},
              {"ip", "-n", "router", "-6", "addr", "show", "tentative"},
              {"ip", "-n", "target", "-6", "addr", "show", "tentative"}})
            tentative = tentative || !RunCommand(command).output.empty();
        if (!tentative) return;
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("IPv6 addresses stay tentative");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polling the kernel's address state
    }
}

void Sysctl(const std::string& ns, const std::string& setting) {
    auto result = RunCommand({"ip", "netns", "exec", ns, "sysctl", "-qw", setting});
    if (result.exitCode != 0) throw std::runtime_error("sysctl " + setting + " in " + ns + ": " + result.output);
}

}  // namespace

void BuildRoutedTopology(const RoutedTopology& t) {
    // IPv6 addresses without duplicate address detection are usable at once.
    std::ofstream("/proc/sys/net/ipv6/conf/default/accept_dad") << 0;
    AddVethPair("h0", t.hostAddress + "/24", "r0", "");
    AddRouterNamespace("router", "r0", t.routerNear + "/24");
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

    for (const std::string& prefix : {Prefix(t.target), Prefix(t.unreachable), Prefix(t.silent)})
        Ip("route add " + prefix + " via " + t.routerNear);
    for (const std::string& prefix : {Prefix(t.target6), Prefix(t.unreachable6), Prefix(t.silent6)})
        Ip("-6 route add " + prefix + " via " + t.routerNear6);
    InNamespace("target", "route add default via " + t.routerFar);
    InNamespace("target", "-6 route add default via " + t.routerFar6);
    InNamespace("router", "route add unreachable " + Prefix(t.unreachable));
    InNamespace("router", "route add blackhole " + Prefix(t.silent));
    InNamespace("router", "-6 route add unreachable " + Prefix(t.unreachable6));
    InNamespace("router", "-6 route add blackhole " + Prefix(t.silent6));
    WaitForUsableAddresses();
}

void AllowPingSockets(bool allow) {
    std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
    range << (allow ? "0 2147483647" : "1 0");
    if (!range) throw std::runtime_error("cannot write ping_group_range");
}

}  // namespace testsupport
