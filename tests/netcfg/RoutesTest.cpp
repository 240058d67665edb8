// The routing engine on fake kernel tables: the route form's checks, the
// persistent-route file, Add/Change/Delete with their persistent values and
// the change that puts the old routes back when the new one fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>

#include "netcfg/PersistentRoutes.h"
#include "netcfg/QuillRoute.h"
#include "netcfg/RouteForm.h"
#include "netcfg/RouteText.h"
#include "support/TempDir.h"
#include "RouteFakes.h"

namespace {

class RoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_kernel = {Route("0.0.0.0", 0, "192.168.1.1", 100), Route("10.0.0.0", 8, "192.168.1.1", 5),
                    Route("10.0.0.0", 16, "192.168.1.2", 7)};
        m_routes = std::make_unique<CQuillRoute>(std::make_unique<FakeRouteTable>(&m_kernel),
                                                 std::make_unique<CPersistentRoutes>(File()), nullptr,
                                                 std::make_unique<FakeAddresses>());
        ASSERT_EQ(m_routes->Refresh(), 0u);
        m_addresses.Refresh();
    }
    std::string File() const { return m_dir.File("PersistentRoutes"); }
    CRouteRow Build(const char* destination, const char* mask, const char* gateway, uint32_t metric,
                    bool persistent) {
        CRouteRow row;
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow({destination, mask, gateway, metric, persistent}, RouteUse::Set, m_addresses,
                                [](uint32_t, uint32_t& index) { index = 2; return 0; }, row, lookup),
                  RouteFormError::None);
        return row;
    }

    testsupport::TempDir m_dir;
    std::vector<platform::Ipv4Route> m_kernel;
    std::unique_ptr<CQuillRoute> m_routes;
    CQuillIpMap m_addresses{std::make_unique<FakeAddresses>()};
};

TEST_F(RoutesTest, FormRejectsWrongRoutesBeforeAnythingIsSent) {
    const struct {
        CRouteFields fields;
        RouteUse use;
        RouteFormError expected;
    } cases[] = {
        {{"10.1.2.0", "255.255.0.0", "192.168.1.1"}, RouteUse::Set, RouteFormError::HostBitsOutsideMask},
        {{"10.0.0.0", "255.0.255.0", "192.168.1.1"}, RouteUse::Set, RouteFormError::MaskNotContiguous},
        {{"10.0.0.0", "255.0.0.0", "172.16.0.1"}, RouteUse::Set, RouteFormError::GatewayNotOnLink},
        {{"10.0.0.0", "255.0.0.0", "172.16.0.1"}, RouteUse::Delete, RouteFormError::None},
        {{"10.0.0", "255.0.0.0", "192.168.1.1"}, RouteUse::Set, RouteFormError::BadAddress},
        {{"10.0.0.0", "255.0.0.0", " 192.168.1.1"}, RouteUse::Set, RouteFormError::BadAddress},
        {{"10.0.0.0", "255.0.0.0", "192.168.1.254"}, RouteUse::Set, RouteFormError::None},
        {{"0.0.0.0", "0.0.0.0", "192.168.1.1"}, RouteUse::Set, RouteFormError::None},
        {{"1.2.3.4", "255.255.255.255", "192.168.1.1"}, RouteUse::Set, RouteFormError::None},
    };
    for (const auto& c : cases) {
        CRouteRow row;
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow(c.fields, c.use, m_addresses, [](uint32_t, uint32_t&) { return ENETUNREACH; },
                                row, lookup),
                  c.expected)
            << c.fields.destination << "/" << c.fields.mask << " via " << c.fields.gateway;
    }
    EXPECT_EQ(m_kernel.size(), 3u);
}

TEST_F(RoutesTest, GatewayThatIsOurOwnAddressMakesADirectRouteOnItsInterface) {
    const CRouteRow row = Build("10.5.0.0", "255.255.0.0", "192.168.1.10", 1, false);
    EXPECT_EQ(row.kernel.gateway, 0u);
    EXPECT_EQ(row.kernel.interfaceIndex, 2u);
    EXPECT_EQ(row.kernel.scope, RT_SCOPE_LINK);
    EXPECT_EQ(row.nextHop, A("192.168.1.10"));  // shown and stored as the user gave it
    const CRouteRow via = Build("10.5.0.0", "255.255.0.0", "192.168.1.1", 3, false);
    EXPECT_EQ(via.kernel.gateway, A("192.168.1.1"));
    EXPECT_EQ(via.kernel.interfaceIndex, 2u);
    EXPECT_EQ(via.kernel.prefixLength, 16);
}

TEST_F(RoutesTest, ValueNamesReadAsThePersistentRouteStoreWritesThem) {
    const auto route = CPersistentRoute::FromValueName("10.0.0.0,255.0.0.0,192.168.1.1,1");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->ValueName(), "10.0.0.0,255.0.0.0,192.168.1.1,1");
    EXPECT_EQ(CPersistentRoute::FromValueName("10.0.0.0,255.0.0.0,192.168.1.1,0")->metric, 1u);
    EXPECT_EQ(CPersistentRoute::FromValueName("10.0.0.0,255.0.0.0,192.168.1.1,x")->metric, 1u);
    EXPECT_EQ(CPersistentRoute::FromValueName("10.0.0.0,255.0.0.0,192.168.1.1,25,extra")->metric, 25u);
    for (const char* garbage : {"", "10.0.0.0,255.0.0.0", "10.0.0.0,255.0.0.0,gateway,1", "hello world"})
        EXPECT_FALSE(CPersistentRoute::FromValueName(garbage)) << garbage;
}

TEST_F(RoutesTest, GarbageLinesAreSkippedAndKeptUntilTheirRouteIsRemoved) {
    m_dir.Write("PersistentRoutes",
                "10.0.0.0,255.0.0.0,192.168.1.1,5\nnot a route\n10.0.0.0,255.255.0.0,192.168.1.2,7\n,,,\n");
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const auto rows = m_routes->GetRows();
    EXPECT_FALSE(rows[0].persistent);
    EXPECT_TRUE(rows[1].persistent);
    EXPECT_TRUE(rows[2].persistent);
    CPersistentRoutes store(File());
    ASSERT_EQ(store.Store({A("172.16.0.0"), A("255.240.0.0"), A("192.168.1.1"), 1}), 0);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"),
              "10.0.0.0,255.0.0.0,192.168.1.1,5\nnot a route\n10.0.0.0,255.255.0.0,192.168.1.2,7\n,,,\n"
              "172.16.0.0,255.240.0.0,192.168.1.1,1\n");
}

TEST_F(RoutesTest, AddStoresOneValueAndDeleteRemovesEveryMetricOfTheRoute) {
    m_dir.Write("PersistentRoutes", "172.16.0.0,255.240.0.0,192.168.1.1,9\n");
    ASSERT_EQ(m_routes->Add(Build("172.16.0.0", "255.240.0.0", "192.168.1.1", 4, true)), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "172.16.0.0,255.240.0.0,192.168.1.1,4\n");
    EXPECT_EQ(m_kernel.back().protocol, RTPROT_BOOT);
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const CRouteRow added = m_routes->GetRows().back();
    EXPECT_TRUE(added.persistent);
    m_dir.Write("PersistentRoutes", m_dir.Read("PersistentRoutes") + "172.16.0.0,255.240.0.0,192.168.1.1,1\n");
    ASSERT_EQ(m_routes->Delete(added), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "");
    EXPECT_EQ(m_kernel.size(), 3u);
}

TEST_F(RoutesTest, TogglingPersistenceLeavesTheRouteAlone) {
    CRouteRow row = m_routes->GetRows()[1];
    ASSERT_EQ(m_routes->StorePersistent(row), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.1,5\n");
    ASSERT_EQ(m_routes->RemovePersistent(row), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "");
    EXPECT_EQ(m_kernel.size(), 3u);
}

TEST_F(RoutesTest, ChangeReplacesEveryRouteToTheDestination) {
    m_dir.Write("PersistentRoutes", "10.0.0.0,255.255.0.0,192.168.1.2,7\n");
    ASSERT_EQ(m_routes->Refresh(), 0u);
    ASSERT_EQ(m_routes->Change(Build("10.0.0.0", "255.0.0.0", "192.168.1.3", 2, true)), 0u);
    ASSERT_EQ(m_kernel.size(), 2u);
    EXPECT_TRUE(Same(m_kernel[1], Route("10.0.0.0", 8, "192.168.1.3", 2)));
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.3,2\n");
}

TEST_F(RoutesTest, FailedChangePutsTheOldRoutesBackAndKeepsTheirValues) {
    m_dir.Write("PersistentRoutes", "10.0.0.0,255.255.0.0,192.168.1.2,7\n");
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const std::vector<platform::Ipv4Route> before = m_kernel;
    CRouteRow row = Build("10.0.0.0", "255.0.0.0", "192.168.1.3", 2, true);
    row.kernel.gateway = A("10.9.9.9");
    EXPECT_EQ(m_routes->Change(row), uint32_t(ENETUNREACH));
    ASSERT_EQ(m_kernel.size(), before.size());
    for (const auto& route : before) {
        bool found = false;
        for (const auto& now : m_kernel) found = found || Same(now, route);
        EXPECT_TRUE(found) << Ipv4Text(route.destination) << "/" << int(route.prefixLength);
    }
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.255.0.0,192.168.1.2,7\n");
}

TEST_F(RoutesTest, DirectRoutesShowTheirInterfaceAddressAsNextHop) {
    platform::Ipv4Route direct = Route("192.168.1.0", 24, "0.0.0.0", 0);
    direct.scope = RT_SCOPE_LINK;
    m_kernel.push_back(direct);
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const CRouteRow row = m_routes->GetRows().back();
    EXPECT_EQ(row.type, kRouteTypeDirect);
    EXPECT_EQ(row.nextHop, A("192.168.1.10"));
    EXPECT_EQ(row.interfaceAddress, A("192.168.1.10"));
    EXPECT_EQ(m_routes->GetRows()[0].type, kRouteTypeIndirect);
}

}  // namespace
