// The namespace harness itself: every integration test relies on it keeping
// the test away from the machine's network and resolver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <net/if.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Netns.h"
#include "support/Process.h"

namespace {

// Copies the name of every interface the kernel lists; if_nameindex ends its array with an entry
// of index 0, and the array is freed once copied, so a failed call simply gives an empty vector.
std::vector<std::string> InterfaceNames() {
    std::vector<std::string> names;
    if (auto* list = if_nameindex()) {
        for (auto* it = list; it->if_index != 0; ++it) names.push_back(it->if_name);
        if_freenameindex(list);
    }
    return names;
}

// Reads the whole file into a string; a file that cannot be opened yields an empty string, which
// the comparisons below then treat as content.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(NetnsHarness, OnlyLoopbackExistsAndResolverIsPrivate) {
    REQUIRE_PRIVATE_NETNS();
    EXPECT_EQ(InterfaceNames(), std::vector<std::string>{"lo"});
    const std::string dir = std::getenv("LARKSPUR_NETNS_DIR");
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), ReadFile(dir + "/resolv.conf"));
    EXPECT_NE(ReadFile("/etc/resolv.conf").find("nameserver 127.0.0.1"), std::string::npos);
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf").find("resolve"), std::string::npos);
}

TEST(NetnsHarness, HostsFileIsWritableAndUsedByLookups) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::WriteHosts("127.0.0.1 localhost\n127.0.0.9 harness-host.test\n");
    auto result = testsupport::RunCommand({"getent", "hosts", "harness-host.test"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("127.0.0.9"), std::string::npos);
}

TEST(NetnsHarness, VethPairReachesRouterNamespace) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::AddVethPair("lk0", "10.77.0.1/24", "lk1", "");
    testsupport::AddRouterNamespace("lkrouter", "lk1", "10.77.0.2/24");
    auto names = InterfaceNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "lk0"), names.end());
    // One echo across the pair, entirely inside namespaces this test made.
    auto ping = testsupport::RunCommand({"ip", "netns", "exec", "lkrouter", "ping", "-c", "1", "-W", "2", "10.77.0.1"});
    auto route = testsupport::RunCommand({"ip", "-n", "lkrouter", "-o", "addr", "show", "dev", "lk1"});
    EXPECT_NE(route.output.find("10.77.0.2/24"), std::string::npos);
    EXPECT_EQ(ping.exitCode, 0) << ping.output;
}

}  // namespace
