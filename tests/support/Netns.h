#pragma once
// What a test needs from the private network namespace it runs in
// (tests/harness/netns-run.sh): a check that it really is private, its own
// hosts file, veth pairs and router namespaces.
#include <string>

namespace testsupport {

// True when the process runs under netns-run.sh.
bool InPrivateNetns();

// Skips the current GoogleTest test unless it runs in the private namespace,
// so that an integration test started by hand can never touch the real network.
#define REQUIRE_PRIVATE_NETNS()                                                     \
    do {                                                                            \
        if (!::testsupport::InPrivateNetns())                                       \
            GTEST_FAIL() << "run this test through tests/harness/netns-run.sh";      \
    } while (0)

// Replaces the namespace's /etc/hosts with the given lines.
void WriteHosts(const std::string& content);

// Replaces the namespace's /etc/resolv.conf with the given lines.
void WriteResolvConf(const std::string& content);

// Runs `ip` with the given words (split on blanks); throws on failure.
void Ip(const std::string& words);

// Creates a veth pair in this namespace, brings both ends up and gives them
// the addresses (CIDR form, e.g. "10.1.0.1/24"; empty leaves an end bare).
void AddVethPair(const std::string& name, const std::string& address,
                 const std::string& peer, const std::string& peerAddress);

// Creates a router namespace and moves `link` into it with `address`
// (CIDR form); loopback is brought up there too. Forwarding is on.
void AddRouterNamespace(const std::string& nsName, const std::string& link,
                        const std::string& address);

}  // namespace testsupport
