// The IPv4 address map read from the real kernel, compared with `ip`.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

#include <set>
#include <sstream>
#include <string>

#include "core/QuillIpMap.h"
#include "support/Netns.h"
#include "support/Process.h"

namespace {

TEST(QuillIpMapNetns, MatchesIpAddrWithTwoVethAddresses) {
    REQUIRE_PRIVATE_NETNS();
    // A /24, a /30 and a second /16 on lkmap0 give three test addresses. Together with loopback,
    // these make the four rows checked below.
    testsupport::AddVethPair("lkmap0", "10.44.0.1/24", "lkmap1", "10.44.0.2/30");
    testsupport::Ip("addr add 10.45.0.7/16 dev lkmap0");

    CQuillIpMap map;
    // Refresh returns 0 when the kernel read succeeds.
    ASSERT_EQ(map.Refresh(), 0u);

    // `ip -4 -o addr` lines: "<index>: <name> inet <a.b.c.d/len> ..."
    auto listing = testsupport::RunCommand({"ip", "-4", "-o", "addr"});
    ASSERT_EQ(listing.exitCode, 0);
    std::set<std::string> expected, actual;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string index, name, inet, cidr;
        words >> index >> name >> inet >> cidr;
        // The index field ends with a colon: "3:" becomes "3", so it matches the number built from
        // interfaceIndex.
        index.pop_back();
        expected.insert(index + " " + cidr);
    }
    for (const auto& [key, row] : map.Rows()) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &row.address, text, sizeof text);
        int prefix = __builtin_popcount(row.mask);
        actual.insert(std::to_string(row.interfaceIndex) + " " + text + "/" + std::to_string(prefix));
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(map.Rows().size(), 4u);  // loopback and the three test addresses

    CQuillIpMap::Row row;
    ASSERT_TRUE(map.FindByAddress(inet_addr("10.44.0.1"), row));
    EXPECT_EQ(row.interfaceIndex, if_nametoindex("lkmap0"));
    EXPECT_EQ(row.broadcast, 0u);  // `ip addr add` without "brd" sets none
    EXPECT_TRUE(row.type & platform::kAddressPrimary);
    ASSERT_TRUE(map.FindByAddress(inet_addr("10.45.0.7"), row));
    EXPECT_EQ(row.mask, inet_addr("255.255.0.0"));
}

}  // namespace
