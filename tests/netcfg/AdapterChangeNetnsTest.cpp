// Link state and hardware address changes on the real kernel inside the
// namespace harness, on both ends of a veth pair, compared with
// `ip -j link`: through the adapter switch library, the plain rtnetlink
// calls and the MAC change as the Adapters tab runs it.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "netcfg/IpConfigRows.h"
#include "netcfg/MacChange.h"
#include "netcfg/QuillIfConfig.h"
#include "nicswitch/NetworkManager.h"
#include "platform/link/LinkControl.h"
#include "platform/route/RouteTable.h"
#include "support/Netns.h"
#include "support/Process.h"

namespace {

nlohmann::json Link(const std::string& name) {
    const auto result = testsupport::RunCommand({"ip", "-j", "link", "show", "dev", name});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0 ? nlohmann::json::parse(result.output).at(0) : nlohmann::json::object();
}

bool IsUp(const std::string& name) { return Link(name).at("flags").get<std::set<std::string>>().count("UP") == 1; }

// "02-1A-..." as ip writes it: "02:1a:...".
std::string IpForm(const std::vector<uint8_t>& mac) {
    std::string text = HardwareAddressText(mac);
    for (char& c : text) c = c == '-' ? ':' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class AdapterChangeNetnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        if (m_linked) return;
        testsupport::AddVethPair("ac0", "10.63.0.1/24", "ac1", "10.63.0.2/24");
        m_linked = true;
    }
    void TearDown() override { CNetworkManager::GetInstance().SetLinkSwitch({}); }

    static inline bool m_linked = false;
};

TEST_F(AdapterChangeNetnsTest, TheSwitchLibraryTakesLinksDownAndUp) {
    INetworkAdapter* adapter = CNetworkManager::GetInstance().GetNetworkAdapter();
    ASSERT_TRUE(adapter);
    for (const char* name : {"ac0", "ac1"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(adapter->SetConnectionState(name, false));
        EXPECT_FALSE(IsUp(name));
        ASSERT_TRUE(adapter->SetConnectionState(name, true));
        EXPECT_TRUE(IsUp(name));
    }
    EXPECT_FALSE(adapter->SetConnectionState("ac9", false));
}

TEST_F(AdapterChangeNetnsTest, AddressesAreWrittenWhileTheLinkStaysUp) {
    std::mt19937 random(std::random_device{}());
    for (const char* name : {"ac0", "ac1"}) {
        SCOPED_TRACE(name);
        const uint32_t index = platform::LinkIndexOf(name);
        ASSERT_NE(index, 0u);
        const std::vector<uint8_t> mac = RandomMac(random);
        ASSERT_EQ(platform::SetLinkHardwareAddress(index, mac), 0);
        EXPECT_EQ(Link(name).at("address"), IpForm(mac));
        EXPECT_TRUE(IsUp(name));
        // Refused before the kernel sees it; the address stays.
        EXPECT_EQ(platform::SetLinkHardwareAddress(index, {0x01, 0, 0x5E, 0, 0, 1}), EINVAL);
        EXPECT_EQ(Link(name).at("address"), IpForm(mac));
    }
    EXPECT_EQ(platform::SetLinkAdminState(0, true), EINVAL);
    EXPECT_EQ(platform::SetLinkHardwareAddress(999999, {0x02, 0, 0, 0, 0, 1}), ENODEV);
}

TEST_F(AdapterChangeNetnsTest, AChangeWithRestartLeavesTheNewAddressAndTheLinkUp) {
    CQuillIfConfig engine;
    ASSERT_EQ(engine.Refresh(), 0u);
    const uint32_t index = platform::LinkIndexOf("ac0");
    const std::vector<uint8_t> mac = {0x02, 0x63, 0x00, 0x00, 0x00, 0x42};
    const MacWriter write = [](uint32_t link, const std::vector<uint8_t>& address) {
        return platform::PrivilegedResult{platform::SetLinkHardwareAddress(link, address), ""};
    };
    std::vector<bool> switched;
    CNetworkManager::GetInstance().SetLinkSwitch([&](const std::string& name, bool up) {
        switched.push_back(up);
        return platform::SetLinkAdminState(platform::LinkIndexOf(name), up);
    });
    const CMacChangeRequest request{index, "ac0", mac, true};
    ASSERT_TRUE(ChangeMac(request, write, CNetworkManager::GetInstance().GetNetworkAdapter()).Ok());
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
    EXPECT_TRUE(IsUp("ac0"));
    ASSERT_EQ(engine.Refresh(), 0u);
    CIfRow row;
    ASSERT_TRUE(engine.Find(index, row));
    EXPECT_EQ(row.link.hardwareAddress, mac);
}

// A restart drops every route through the link but those of its own
// addresses; the change puts back the rest exactly as they were: through a
// gateway, the default route, onlink, and the multipath route whose other
// hop stayed up.
TEST_F(AdapterChangeNetnsTest, AChangeWithRestartKeepsTheLinksRoutes) {
    testsupport::AddVethPair("ad0", "10.66.0.1/24", "ad1", "10.66.0.2/24");
    // ac1 holds 10.63.0.2 in this namespace too: every route names its link.
    for (const char* words : {"route add 10.64.0.0/16 via 10.63.0.2 dev ac0 metric 7", "route add default via 10.63.0.2 dev ac0",
                              "route add 10.65.0.0/16 via 10.99.9.9 dev ac0 onlink",
                              "route add 10.67.0.0/16 nexthop via 10.63.0.2 dev ac0 weight 3 nexthop via 10.66.0.2 dev ad0",
                              "route add 10.68.0.0/16 via 10.66.0.2"})
        testsupport::Ip(words);
    const auto routes = [] {
        const auto result = testsupport::RunCommand({"ip", "-4", "-j", "-d", "route", "show", "table", "main"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return nlohmann::json::parse(result.output);
    };
    const nlohmann::json before = routes();
    ASSERT_GE(before.size(), 7u);
    const uint32_t index = platform::LinkIndexOf("ac0");
    const MacWriter write = [](uint32_t link, const std::vector<uint8_t>& address) {
        return platform::PrivilegedResult{platform::SetLinkHardwareAddress(link, address), ""};
    };
    CNetworkManager::GetInstance().SetLinkSwitch([](const std::string& name, bool up) {
        return platform::SetLinkAdminState(platform::LinkIndexOf(name), up);
    });
    const std::unique_ptr<platform::IRouteTable> table = platform::CreateRouteTable();
    CLinkRouteKeeper keeper(*table);
    const CMacChangeRequest request{index, "ac0", {0x02, 0x63, 0x00, 0x00, 0x00, 0x43}, true};
    const CMacChangeResult result = ChangeMac(request, write, CNetworkManager::GetInstance().GetNetworkAdapter(), &keeper);
    ASSERT_TRUE(result.Ok());
    EXPECT_TRUE(result.lostRoutes.empty());
    EXPECT_EQ(keeper.Kept().size(), 5u);  // its own network's route, and four through it
    EXPECT_EQ(routes(), before);
    for (const char* words : {"route del 10.64.0.0/16", "route del default", "route del 10.65.0.0/16",
                              "route del 10.67.0.0/16", "route del 10.68.0.0/16", "link del ad0"})
        testsupport::Ip(words);
}

TEST_F(AdapterChangeNetnsTest, PermanentAddressesAgreeWithIpLink) {
    CQuillIfConfig engine;
    ASSERT_EQ(engine.Refresh(), 0u);
    std::map<std::string, std::string> expected, found;
    const auto result = testsupport::RunCommand({"ip", "-j", "link"});
    ASSERT_EQ(result.exitCode, 0);
    for (const auto& link : nlohmann::json::parse(result.output))
        expected[link.at("ifname")] = link.value("permaddr", "");
    for (const CIfRow& row : engine.GetRows())
        found[row.link.name] = row.link.permanentAddress.empty() ? "" : IpForm(row.link.permanentAddress);
    EXPECT_EQ(found, expected);
    // Links made up by software have none, so "Original MAC" is not offered for them.
    EXPECT_EQ(found.at("ac0"), "");
}

}  // namespace
