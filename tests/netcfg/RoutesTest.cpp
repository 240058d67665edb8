// The routing engine on fake kernel tables: the route form's checks, the
// persistent-route file, Add/Change/Delete with their persistent values, a
// change that touches exactly the route it replaces and leaves the table
// as it was when it fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <set>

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
        auto fake = std::make_unique<FakeRouteTable>(&m_kernel);
        m_fake = fake.get();
        m_routes = std::make_unique<CQuillRoute>(std::move(fake), std::make_unique<CPersistentRoutes>(File()), nullptr,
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
    FakeRouteTable* m_fake = nullptr;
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
    EXPECT_EQ(row.kernel.FirstGateway(), 0u);
    EXPECT_EQ(row.kernel.FirstInterface(), 2u);
    EXPECT_EQ(row.kernel.scope, RT_SCOPE_LINK);
    EXPECT_EQ(row.nextHop, A("192.168.1.10"));  // shown and stored as the user gave it
    const CRouteRow via = Build("10.5.0.0", "255.255.0.0", "192.168.1.1", 3, false);
    EXPECT_EQ(via.kernel.FirstGateway(), A("192.168.1.1"));
    EXPECT_EQ(via.kernel.FirstInterface(), 2u);
    EXPECT_EQ(via.kernel.prefixLength, 16);
}

// A gateway inside the networks of two links takes the link of the longer
// prefix, whatever order the addresses come in.
TEST_F(RoutesTest, AGatewayTakesTheLinkWhoseNetworkHoldsItMostNarrowly) {
    class TwoNetworks : public platform::IIpv4AddressTable {
    public:
        int Read(std::vector<platform::Ipv4AddressRow>& rows) override {
            rows = {{A("10.0.0.1"), 3, A("255.0.0.0")}, {A("10.1.2.1"), 4, A("255.255.255.0")}};
            return 0;
        }
    };
    CQuillIpMap addresses(std::make_unique<TwoNetworks>());
    ASSERT_EQ(addresses.Refresh(), 0u);
    for (const char* gateway : {"10.1.2.7", "10.5.0.1"}) {
        CRouteRow row;
        int lookup = 0;
        ASSERT_EQ(BuildRouteRow({"172.20.0.0", "255.255.0.0", gateway, 1, false}, RouteUse::Set, addresses,
                                [](uint32_t, uint32_t&) { return ENETUNREACH; }, row, lookup),
                  RouteFormError::None);
        EXPECT_EQ(row.kernel.FirstInterface(), std::string(gateway) == "10.1.2.7" ? 4u : 3u) << gateway;
    }
}

TEST_F(RoutesTest, ValueNamesReadAsThePersistentRouteStoreWritesThem) {
    for (const char* name : {"10.0.0.0,255.0.0.0,192.168.1.1,1", "10.0.0.0,255.0.0.0,192.168.1.1,0",
                             "10.9.0.0,255.255.0.0,0.0.0.0,4294967295,blackhole", "10.9.0.0,255.255.0.0,0.0.0.0,2,throw"}) {
        const auto route = CPersistentRoute::FromValueName(name);
        ASSERT_TRUE(route) << name;
        EXPECT_EQ(route->ValueName(), name);
    }
    EXPECT_EQ(CPersistentRoute::FromValueName("10.0.0.0,255.0.0.0,192.168.1.1,0")->metric, 0u);
    EXPECT_EQ(CPersistentRoute::FromValueName("10.9.0.0,255.255.0.0,0.0.0.0,5,unreachable")->kind, RTN_UNREACHABLE);
    // A metric that is no number or too large, or a kind the file does not
    // know, would bring back another route than the one saved.
    for (const char* damaged : {"", "10.0.0.0,255.0.0.0", "10.0.0.0,255.0.0.0,gateway,1", "hello world",
                                "10.0.0.0,255.0.0.0,192.168.1.1,x", "10.0.0.0,255.0.0.0,192.168.1.1,",
                                "10.0.0.0,255.0.0.0,192.168.1.1,99999999999", "10.0.0.0,255.0.0.0,192.168.1.1,4294967296",
                                "10.0.0.0,255.0.0.0,192.168.1.1,25,extra", "10.0.0.0,255.0.0.0,192.168.1.1,1,unicast"})
        EXPECT_FALSE(CPersistentRoute::FromValueName(damaged)) << damaged;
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

// The routes in a comparable form: "destination/prefix metric kind hop|hop", each hop
// "gateway@link" with "!" when forced onlink.
std::multiset<std::string> Listing(const std::vector<platform::Ipv4Route>& routes) {
    std::multiset<std::string> listing;
    for (const auto& route : routes) {
        std::string text = Ipv4Text(route.destination) + "/" + std::to_string(route.prefixLength) + " " +
                           std::to_string(route.metric) + " " + std::to_string(route.type);
        for (const auto& hop : route.nextHops)
            text += " " + hop.gateway.Text() + "@" + std::to_string(hop.interfaceIndex) +
                    ((hop.flags & RTNH_F_ONLINK) ? "!" : "");
        listing.insert(text);
    }
    return listing;
}

TEST_F(RoutesTest, ChangeActsOnExactlyTheSelectedRouteAndAFailedOneLeavesTheTableAsItWas) {
    platform::Ipv4Route onlink = Route("10.8.0.0", 16, "10.99.0.1", 3);
    onlink.nextHops[0].flags = RTNH_F_ONLINK;
    platform::Ipv4Route multipath = Route("10.7.0.0", 16, "192.168.1.1", 4);
    multipath.nextHops.push_back(Route("10.7.0.0", 16, "192.168.1.2", 4).nextHops[0]);
    multipath.nextHops[1].weight = 3;
    const std::vector<platform::Ipv4Route> table = {
        Route("0.0.0.0", 0, "192.168.1.1", 100), Route("0.0.0.0", 0, "192.168.1.2", 200),
        Route("172.26.0.0", 24, "192.168.1.1", 5), Route("172.26.0.0", 16, "192.168.1.1", 5),
        Route("172.26.0.0", 16, "192.168.1.2", 6), onlink, multipath};
    const struct {
        const char* what;
        size_t old;  // index in `table`
        CRouteFields form;
        bool refuseDelete;
        const char* gatewayOverride;  // a gateway no link takes, set past the form's checks
        uint32_t error;
        const char* changed;  // the old route's line afterwards
    } cases[] = {
        {"metric of a /24 beside two /16", 2, {"172.26.0.0", "255.255.255.0", "192.168.1.1", 9}, false, nullptr, 0,
         "172.26.0.0/24 9 1 192.168.1.1@2"},
        {"metric of the default, beside the backup", 0, {"0.0.0.0", "0.0.0.0", "192.168.1.1", 50}, false, nullptr, 0,
         "0.0.0.0/0 50 1 192.168.1.1@2"},
        {"gateway of one of two /16", 3, {"172.26.0.0", "255.255.0.0", "192.168.1.3", 5}, false, nullptr, 0,
         "172.26.0.0/16 5 1 192.168.1.3@2"},
        {"metric of an onlink route", 5, {"10.8.0.0", "255.255.0.0", "10.99.0.1", 8}, false, nullptr, 0,
         "10.8.0.0/16 8 1 10.99.0.1@2!"},
        {"metric of a multipath route", 6, {"10.7.0.0", "255.255.0.0", "192.168.1.1", 2}, false, nullptr, 0,
         "10.7.0.0/16 2 1 192.168.1.1@2 192.168.1.2@2"},
        {"refused by the kernel", 2, {"172.26.0.0", "255.255.255.0", "192.168.1.1", 9}, false, "10.9.9.9",
         ENETUNREACH, nullptr},
        {"onlink, refused", 5, {"10.8.0.0", "255.255.0.0", "192.168.1.9", 3}, false, "10.9.9.9", ENETUNREACH, nullptr},
        {"multipath, old one not deletable", 6, {"10.7.0.0", "255.255.0.0", "192.168.1.1", 2}, true, nullptr, EBUSY,
         nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        m_kernel = table;
        ASSERT_EQ(m_routes->Refresh(), 0u);
        const CRouteRow old = m_routes->GetRows()[test.old];
        CRouteRow form;
        int lookup = 0;
        // The onlink gateway lies on no link's network: the form is still built.
        const RouteFormError check = BuildRouteRow(
            test.form, RouteUse::Set, m_addresses, [](uint32_t, uint32_t& index) { index = 2; return 0; }, form, lookup);
        EXPECT_TRUE(check == RouteFormError::None || check == RouteFormError::GatewayNotOnLink);
        CRouteRow changed = ChangedRoute(old, form);
        if (test.gatewayOverride) changed.kernel.nextHops = {Route("0.0.0.0", 0, test.gatewayOverride, 0).nextHops[0]};
        if (test.refuseDelete) m_fake->undeletable = old.kernel;
        EXPECT_EQ(m_routes->Change(old, changed), test.error);
        m_fake->undeletable.reset();
        std::multiset<std::string> expected = Listing(table);
        if (test.changed) {
            expected.erase(expected.find(*Listing({table[test.old]}).begin()));
            expected.insert(test.changed);
        } else {
            EXPECT_EQ(m_routes->ChangedOldRoute(), OldRouteState::kUntouched);
        }
        EXPECT_EQ(Listing(m_kernel), expected);
    }
}

// Change with nothing but the persistent mark set: the route, here one of
// the kernel's own, is not replaced by a user's route.
TEST_F(RoutesTest, AChangeOfThePersistentMarkAloneLeavesTheRouteAlone) {
    m_kernel[1].protocol = RTPROT_KERNEL;
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const CRouteRow old = m_routes->GetRows()[1];
    ASSERT_EQ(m_routes->Change(old, ChangedRoute(old, Build("10.0.0.0", "255.0.0.0", "192.168.1.1", 5, true))), 0u);
    EXPECT_EQ(m_kernel[1].protocol, RTPROT_KERNEL);
    EXPECT_EQ(m_kernel.size(), 3u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.1,5\n");
}

TEST_F(RoutesTest, ARouteChangedOrDeletedMeanwhileIsNotTouched) {
    const CRouteRow listed = m_routes->GetRows()[1];
    m_kernel[1].metric = 6;  // someone else changed it
    EXPECT_EQ(m_routes->Change(listed, Build("10.0.0.0", "255.0.0.0", "192.168.1.3", 2, false)), uint32_t(ESRCH));
    EXPECT_EQ(m_routes->Delete(listed), uint32_t(ESRCH));
    EXPECT_EQ(m_kernel.size(), 3u);
    EXPECT_EQ(m_kernel[1].metric, 6u);
}

TEST_F(RoutesTest, OnlyRoutesTheFileCanBringBackAreMadePersistent) {
    platform::Ipv4Route onlink = Route("10.8.0.0", 16, "10.99.0.1", 3);
    onlink.nextHops[0].flags = RTNH_F_ONLINK;
    platform::Ipv4Route multipath = Route("10.7.0.0", 16, "192.168.1.1", 4);
    multipath.nextHops.push_back(multipath.nextHops[0]);
    platform::Ipv4Route blackhole = Route("10.6.0.0", 16, "0.0.0.0", 0);
    blackhole.type = RTN_BLACKHOLE;
    blackhole.nextHops.clear();
    platform::Ipv4Route viaIpv6 = Route("10.5.0.0", 16, "0.0.0.0", 1);
    const uint8_t linkLocal[16] = {0xfe, 0x80, 15, 1};
    viaIpv6.nextHops[0].gateway = platform::RouteAddress::Ipv6(linkLocal);
    m_kernel = {onlink, multipath, blackhole, viaIpv6, Route("10.4.0.0", 16, "192.168.1.1", 0)};
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const std::vector<CRouteRow> rows = m_routes->GetRows();
    for (size_t i : {0u, 1u, 3u}) EXPECT_EQ(m_routes->StorePersistent(rows[i]), uint32_t(EOPNOTSUPP)) << i;
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "");
    ASSERT_EQ(m_routes->StorePersistent(rows[2]), 0u);
    ASSERT_EQ(m_routes->StorePersistent(rows[4]), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"),
              "10.6.0.0,255.255.0.0,0.0.0.0,0,blackhole\n10.4.0.0,255.255.0.0,192.168.1.1,0\n");
    ASSERT_EQ(m_routes->Refresh(), 0u);
    EXPECT_TRUE(m_routes->GetRows()[2].persistent);
    EXPECT_TRUE(m_routes->GetRows()[4].persistent);  // metric 0 stays 0 and is still recognised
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

// The engine goes while its watcher is inside the listener (the window
// closes as a change comes in): the watcher is stopped and joined before
// anything of the engine is freed, however long the listener takes.
TEST(RouteWatcher, TheEngineGoesOnlyAfterItsWatcherHasLeft) {
    // Lets the listener go on only once the engine has begun to stop it.
    class CancelTellingMonitor : public IdleRouteMonitor {
        std::promise<void> m_cancelled;
        std::once_flag m_once;

    public:
        std::shared_future<void> cancelled{m_cancelled.get_future().share()};
        void Cancel() override {
            IdleRouteMonitor::Cancel();
            std::call_once(m_once, [this] { m_cancelled.set_value(); });
        }
    };
    struct BusyListener : IRouteListener {
        std::promise<void> entered;
        std::shared_future<void> leave;
        CQuillRoute* engine = nullptr;
        size_t rowsSeen = 0;
        void OnRouteTableChanged() override {
            entered.set_value();
            leave.wait();
            rowsSeen = engine->GetRows().size();  // the engine must still be whole
        }
        void OnRouteError(const CQuillException&) override {}
    } listener;

    std::vector<platform::Ipv4Route> kernel = {Route("10.0.0.0", 8, "192.168.1.1", 5)};
    auto monitor = std::make_unique<CancelTellingMonitor>();
    CancelTellingMonitor* watch = monitor.get();
    listener.leave = watch->cancelled;
    testsupport::TempDir dir;
    auto engine = std::make_unique<CQuillRoute>(std::make_unique<FakeRouteTable>(&kernel),
                                                std::make_unique<CPersistentRoutes>(dir.File("PersistentRoutes")),
                                                std::move(monitor), std::make_unique<FakeAddresses>());
    listener.engine = engine.get();
    ASSERT_EQ(engine->Refresh(), 0u);
    engine->SetListener(&listener);
    engine->StartWatcher();
    watch->Fire();
    ASSERT_EQ(listener.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    engine.reset();
    EXPECT_EQ(listener.rowsSeen, 1u);
}

}  // namespace
