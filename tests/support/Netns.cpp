/*
 * Helpers for the private network namespace: each one first checks the LARKSPUR_IN_NETNS flag and
 * throws outside it, so they cannot change the host's files or interfaces. Ip runs `ip` through
 * RunCommand and throws with the combined output on a non-zero exit; AddVethPair and
 * AddRouterNamespace are chains of Ip calls in which a link must exist before it gets an address
 * or is moved, and must be in its namespace before it is set up with -n.
 */
#include "support/Netns.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/Process.h"

namespace testsupport {

bool InPrivateNetns() {
    const char* flag = std::getenv("LARKSPUR_IN_NETNS");
    // Only the exact value "1" counts; an unset or empty variable or any other text means not
    // private.
    return flag && std::string(flag) == "1";
}

void WriteHosts(const std::string& content) {
    if (!InPrivateNetns()) throw std::runtime_error("WriteHosts outside the private namespace");
    std::ofstream out("/etc/hosts", std::ios::trunc);
    out << content;
    // Checking the stream after writing catches both a file that would not open and a write that
    // failed.
    if (!out) throw std::runtime_error("cannot write /etc/hosts");
}

void WriteResolvConf(const std::string& content) {
    if (!InPrivateNetns()) throw std::runtime_error("WriteResolvConf outside the private namespace");
    std::ofstream out("/etc/resolv.conf", std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write /etc/resolv.conf");
}

void Ip(const std::string& words) {
    if (!InPrivateNetns()) throw std::runtime_error("ip outside the private namespace");
    std::vector<std::string> argv{"ip"};
    std::istringstream in(words);
    // Splitting on whitespace means no argument can contain a blank; there is no quoting.
    for (std::string word; in >> word;) argv.push_back(word);
    auto result = RunCommand(argv);
    if (result.exitCode != 0) throw std::runtime_error("ip " + words + ": " + result.output);
}

void AddVethPair(const std::string& name, const std::string& address,
                 const std::string& peer, const std::string& peerAddress) {
    Ip("link add " + name + " type veth peer name " + peer);
    if (!address.empty()) Ip("addr add " + address + " dev " + name);
    if (!peerAddress.empty()) Ip("addr add " + peerAddress + " dev " + peer);
    Ip("link set " + name + " up");
    Ip("link set " + peer + " up");
}

void AddRouterNamespace(const std::string& nsName, const std::string& link,
                        const std::string& address) {
    Ip("netns add " + nsName);
    // From here on the link exists only inside nsName, so every later step on it goes through -n.
    Ip("link set " + link + " netns " + nsName);
    Ip("-n " + nsName + " link set lo up");
    if (!address.empty()) Ip("-n " + nsName + " addr add " + address + " dev " + link);
    Ip("-n " + nsName + " link set " + link + " up");
    // Forwarding is turned on by running sysctl inside the namespace, with its own exit check.
    auto result = RunCommand({"ip", "netns", "exec", nsName, "sysctl", "-qw", "net.ipv4.ip_forward=1"});
    if (result.exitCode != 0) throw std::runtime_error("sysctl in " + nsName + ": " + result.output);
}

}  // namespace testsupport
