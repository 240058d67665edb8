// The routing engine on fake kernel tables: the route form's checks, the
// persistent-route file, Add/Change/Delete with their persistent values, a
// change that touches exactly the route it replaces and leaves the table
// as it was when it fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "netcfg/PersistentRoutes.h"
#include "netcfg/QuillRoute.h"
#include "netcfg/RouteForm.h"
#include "netcfg/RouteReport.h"
#include "netcfg/RouteTableNames.h"
#include "netcfg/RouteText.h"
#include "support/TempDir.h"
#include "RouteFakes.h"

namespace {

// Each test gets a fake kernel table of three IPv4 routes held in m_kernel, an engine that reads
// that table through FakeRouteTable, and a persistent-route file in a temporary directory. Tests
// edit m_kernel directly and then call Refresh so that the engine sees the edit.
class RoutesTest : public ::testing::Test {
protected:
    // m_kernel is filled before the fake is built, because the fake keeps a pointer to it. m_fake
    // is taken before the fake's ownership moves into the engine. Refresh must succeed before any
    // test reads rows.
    void SetUp() override {
        // The rows come out in this order: the default route at metric 100, 10/8 at metric 5 and
        // 10/16 at metric 7. Later tests index them as rows[0] to rows[2], so rows[1] is the 10/8
        // route.
        m_kernel = {Route("0.0.0.0", 0, "192.168.1.1", 100), Route("10.0.0.0", 8, "192.168.1.1", 5),
                    Route("10.0.0.0", 16, "192.168.1.2", 7)};
        auto fake = std::make_unique<FakeRouteTable>(&m_kernel);
        m_fake = fake.get();
        // The third argument is null here. It is the slot that the watcher test fills with a
        // monitor.
        m_routes = std::make_unique<CQuillRoute>(std::move(fake), std::make_unique<CPersistentRoutes>(File()), nullptr,
                                                 std::make_unique<FakeAddresses>());
        ASSERT_EQ(m_routes->Refresh(), 0u);
        // The form builder takes this separate address map rather than the engine's. It must be
        // refreshed before Build can place a gateway on a link.
        m_addresses.Refresh();
    }
    // The engine and the CPersistentRoutes objects that tests build themselves both point at this
    // one path. A test therefore sees the engine's writes by reading the file.
    std::string File() const { return m_dir.File("PersistentRoutes"); }
    // Builds a row for RouteUse::Set and fails the test if the form is rejected. The lookup
    // callback answers every query with interface 2 and success.
    CRouteRow Build(const char* destination, const char* mask, const char* gateway, uint32_t metric,
                    bool persistent) {
        CRouteRow row;
        // BuildRouteRow writes a value here that these tests do not check.
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow({destination, mask, gateway, metric, persistent}, RouteUse::Set, m_addresses,
                                [](uint32_t, uint32_t& index) { index = 2; return 0; }, row, lookup),
                  RouteFormError::None);
        return row;
    }

    // m_dir is declared first, so it is destroyed last. The file and directory outlive the engine
    // that writes to them.
    testsupport::TempDir m_dir;
    // m_kernel is declared before m_routes, so the engine and its fake are destroyed while the
    // table they point at still exists.
    std::vector<platform::KernelRoute> m_kernel;
    // This pointer does not own the fake; m_routes owns it. Tests use it to set the fake's
    // undeletable route.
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
    // The streamed text names the failing case, since all cases share one EXPECT.
    for (const auto& c : cases) {
        CRouteRow row;
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow(c.fields, c.use, m_addresses, [](uint32_t, uint32_t&) { return ENETUNREACH; },
                                row, lookup),
                  c.expected)
            << c.fields.destination << "/" << c.fields.mask << " via " << c.fields.gateway;
    }
    // Building forms sends nothing to the kernel, so all three routes are still there.
    EXPECT_EQ(m_kernel.size(), 3u);
}

// When the gateway is one of our own addresses, the kernel gets a direct, link-scoped route on
// that address's interface. A gateway on the link gives an ordinary route through it.
TEST_F(RoutesTest, GatewayThatIsOurOwnAddressMakesADirectRouteOnItsInterface) {
    const CRouteRow row = Build("10.5.0.0", "255.255.0.0", "192.168.1.10", 1, false);
    // A gateway of 0 means the hop carries only its interface, not a gateway address.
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

// A value name is destination, mask, gateway and metric, with a route kind as an optional fifth
// field. Each valid name must read back to exactly the same text. Both 0 and 4294967295, the
// largest 32-bit value, survive as metrics.
TEST_F(RoutesTest, ValueNamesReadAsThePersistentRouteStoreWritesThem) {
    for (const char* name : {"10.0.0.0,255.0.0.0,192.168.1.1,1", "10.0.0.0,255.0.0.0,192.168.1.1,0",
                             "10.9.0.0,255.255.0.0,0.0.0.0,4294967295,blackhole", "10.9.0.0,255.255.0.0,0.0.0.0,2,throw"}) {
        const auto route = CPersistentRoute::FromValueName(name);
        ASSERT_TRUE(route) << name;
        EXPECT_EQ(route->ValueName(), name);
    }
    EXPECT_EQ(CPersistentRoute::FromValueName("10.0.0.0,255.0.0.0,192.168.1.1,0")->metric, 0u);
    // The fifth field sets the route kind, so "unreachable" gives RTN_UNREACHABLE.
    EXPECT_EQ(CPersistentRoute::FromValueName("10.9.0.0,255.255.0.0,0.0.0.0,5,unreachable")->kind, RTN_UNREACHABLE);
    // A metric that is no number or too large, or a kind the file does not
    // know, would bring back another route than the one saved.
    for (const char* damaged : {"", "10.0.0.0,255.0.0.0", "10.0.0.0,255.0.0.0,gateway,1", "hello world",
                                "10.0.0.0,255.0.0.0,192.168.1.1,x", "10.0.0.0,255.0.0.0,192.168.1.1,",
                                "10.0.0.0,255.0.0.0,192.168.1.1,99999999999", "10.0.0.0,255.0.0.0,192.168.1.1,4294967296",
                                "10.0.0.0,255.0.0.0,192.168.1.1,25,extra", "10.0.0.0,255.0.0.0,192.168.1.1,1,unicast"})
        EXPECT_FALSE(CPersistentRoute::FromValueName(damaged)) << damaged;
}

// Of the four file lines, two are routes and two are garbage. After Refresh, the 10/8 metric-5 and
// 10/16 metric-7 rows match lines, while the default route matches none.
TEST_F(RoutesTest, GarbageLinesAreSkippedAndKeptUntilTheirRouteIsRemoved) {
    m_dir.Write("PersistentRoutes",
                "10.0.0.0,255.0.0.0,192.168.1.1,5\nnot a route\n10.0.0.0,255.255.0.0,192.168.1.2,7\n,,,\n");
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const auto rows = m_routes->GetRows();
    EXPECT_FALSE(rows[0].persistent);
    EXPECT_TRUE(rows[1].persistent);
    EXPECT_TRUE(rows[2].persistent);
    // This is a second store on the same file, separate from the engine's. Store rewrites the file
    // from its current contents, so the garbage lines survive verbatim and the new route is
    // appended.
    CPersistentRoutes store(File());
    ASSERT_EQ(store.Store(CPersistentRoute::Ipv4(A("172.16.0.0"), A("255.240.0.0"), A("192.168.1.1"), 1)), 0);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"),
              "10.0.0.0,255.0.0.0,192.168.1.1,5\nnot a route\n10.0.0.0,255.255.0.0,192.168.1.2,7\n,,,\n"
              "172.16.0.0,255.240.0.0,192.168.1.1,1\n");
}

// The file holds one value per route, whatever the metric. Adding the route with metric 4 replaces
// the saved metric-9 line. Delete then removes every line of that route, including a metric-1 line
// appended afterwards, as well as the kernel route.
TEST_F(RoutesTest, AddStoresOneValueAndDeleteRemovesEveryMetricOfTheRoute) {
    m_dir.Write("PersistentRoutes", "172.16.0.0,255.240.0.0,192.168.1.1,9\n");
    ASSERT_EQ(m_routes->Add(Build("172.16.0.0", "255.240.0.0", "192.168.1.1", 4, true)), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "172.16.0.0,255.240.0.0,192.168.1.1,4\n");
    // Add appends to the fake's table and marks the route as boot protocol.
    EXPECT_EQ(m_kernel.back().protocol, RTPROT_BOOT);
    ASSERT_EQ(m_routes->Refresh(), 0u);
    // The added route is last, because the fake appends at the end and rows follow kernel order.
    const CRouteRow added = m_routes->GetRows().back();
    EXPECT_TRUE(added.persistent);
    m_dir.Write("PersistentRoutes", m_dir.Read("PersistentRoutes") + "172.16.0.0,255.240.0.0,192.168.1.1,1\n");
    ASSERT_EQ(m_routes->Delete(added), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "");
    EXPECT_EQ(m_kernel.size(), 3u);
}

// StorePersistent and RemovePersistent only write the file, so the kernel keeps its three routes.
TEST_F(RoutesTest, TogglingPersistenceLeavesTheRouteAlone) {
    CRouteRow row = m_routes->GetRows()[1];
    ASSERT_EQ(m_routes->StorePersistent(row), 0u);
    // The line is built from rows[1], the 10/8 route at metric 5.
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.1,5\n");
    ASSERT_EQ(m_routes->RemovePersistent(row), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "");
    EXPECT_EQ(m_kernel.size(), 3u);
}

// The routes in a comparable form: "destination/prefix metric kind hop|hop", each hop
// "gateway@link" with "!" when forced onlink.
std::multiset<std::string> Listing(const std::vector<platform::KernelRoute>& routes) {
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

// The table mixes routes that share a destination or prefix with an onlink route and a two-hop
// route. Each case changes one route and then compares the whole table: only the chosen route's
// line may differ, and after a failure none may.
TEST_F(RoutesTest, ChangeActsOnExactlyTheSelectedRouteAndAFailedOneLeavesTheTableAsItWas) {
    platform::KernelRoute onlink = Route("10.8.0.0", 16, "10.99.0.1", 3);
    onlink.nextHops[0].flags = RTNH_F_ONLINK;
    platform::KernelRoute multipath = Route("10.7.0.0", 16, "192.168.1.1", 4);
    multipath.nextHops.push_back(Route("10.7.0.0", 16, "192.168.1.2", 4).nextHops[0]);
    multipath.nextHops[1].weight = 3;
    const std::vector<platform::KernelRoute> table = {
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
        // Each case starts from a fresh copy of the table and a refresh, so no case sees another
        // case's edits. Row indices then match indices in `table`.
        m_kernel = table;
        ASSERT_EQ(m_routes->Refresh(), 0u);
        const CRouteRow old = m_routes->GetRows()[test.old];
        CRouteRow form;
        int lookup = 0;
        // The onlink gateway lies on no link's network: the form is still built.
        const RouteFormError check = BuildRouteRow(
            test.form, RouteUse::Set, m_addresses, [](uint32_t, uint32_t& index) { index = 2; return 0; }, form, lookup);
        EXPECT_TRUE(check == RouteFormError::None || check == RouteFormError::GatewayNotOnLink);
        // ChangedRoute merges the form into the old row. For the onlink and multipath cases, the
        // expected lines show that the onlink flag and the second hop are kept.
        CRouteRow changed = ChangedRoute(old, form);
        // This replaces every hop with one whose gateway lies on no link, bypassing the form's
        // checks, so the fake refuses the new route with ENETUNREACH.
        if (test.gatewayOverride) changed.kernel.nextHops = {Route("0.0.0.0", 0, test.gatewayOverride, 0).nextHops[0]};
        // The fake refuses to delete exactly this route, so the old route cannot be removed and
        // Change reports EBUSY.
        if (test.refuseDelete) m_fake->undeletable = old.kernel;
        EXPECT_EQ(m_routes->Change(old, changed), test.error);
        // Reset before the checks so the next case can delete freely, even if a check fails.
        m_fake->undeletable.reset();
        std::multiset<std::string> expected = Listing(table);
        if (test.changed) {
            // erase(find) removes a single copy of the old line. Erasing by value would remove
            // every identical line.
            expected.erase(expected.find(*Listing({table[test.old]}).begin()));
            expected.insert(test.changed);
        } else {
            // After any failure, the engine reports that the old route was never touched.
            EXPECT_EQ(m_routes->ChangedOldRoute(), OldRouteState::kUntouched);
        }
        EXPECT_EQ(Listing(m_kernel), expected);
    }
}

// Change with nothing but the persistent mark set: the route, here one of
// the kernel's own, is not replaced by a user's route.
TEST_F(RoutesTest, AChangeOfThePersistentMarkAloneLeavesTheRouteAlone) {
    // A kernel-protocol route shows whether Change re-adds the route. A re-added user route would
    // carry another protocol.
    m_kernel[1].protocol = RTPROT_KERNEL;
    ASSERT_EQ(m_routes->Refresh(), 0u);
    const CRouteRow old = m_routes->GetRows()[1];
    // The form repeats the route exactly and adds only the persistent mark. The result is a file
    // line with no kernel edit.
    ASSERT_EQ(m_routes->Change(old, ChangedRoute(old, Build("10.0.0.0", "255.0.0.0", "192.168.1.1", 5, true))), 0u);
    EXPECT_EQ(m_kernel[1].protocol, RTPROT_KERNEL);
    EXPECT_EQ(m_kernel.size(), 3u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.1,5\n");
}

// The listed row holds metric 5, but the kernel now has 6. Change and Delete match the route on
// all its fields, find nothing, and return ESRCH without acting.
TEST_F(RoutesTest, ARouteChangedOrDeletedMeanwhileIsNotTouched) {
    const CRouteRow listed = m_routes->GetRows()[1];
    m_kernel[1].metric = 6;  // someone else changed it
    EXPECT_EQ(m_routes->Change(listed, Build("10.0.0.0", "255.0.0.0", "192.168.1.3", 2, false)), uint32_t(ESRCH));
    EXPECT_EQ(m_routes->Delete(listed), uint32_t(ESRCH));
    EXPECT_EQ(m_kernel.size(), 3u);
    EXPECT_EQ(m_kernel[1].metric, 6u);
}

// Only routes that a file line can describe become persistent. The onlink route, the two-hop route
// and the IPv4 route with an IPv6 gateway are refused with EOPNOTSUPP and nothing is written. The
// blackhole route with no hops and the plain route at metric 0 are stored.
TEST_F(RoutesTest, OnlyRoutesTheFileCanBringBackAreMadePersistent) {
    platform::KernelRoute onlink = Route("10.8.0.0", 16, "10.99.0.1", 3);
    onlink.nextHops[0].flags = RTNH_F_ONLINK;
    platform::KernelRoute multipath = Route("10.7.0.0", 16, "192.168.1.1", 4);
    multipath.nextHops.push_back(multipath.nextHops[0]);
    platform::KernelRoute blackhole = Route("10.6.0.0", 16, "0.0.0.0", 0);
    blackhole.type = RTN_BLACKHOLE;
    blackhole.nextHops.clear();
    platform::KernelRoute viaIpv6 = Route("10.5.0.0", 16, "0.0.0.0", 1);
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
    platform::KernelRoute direct = Route("192.168.1.0", 24, "0.0.0.0", 0);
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
        // This promise is fulfilled on the first Cancel only. Setting a promise's value twice
        // throws, so call_once guards it.
        std::promise<void> m_cancelled;
        std::once_flag m_once;

    public:
        // This member is initialised after m_cancelled because it is declared later, so the
        // promise already exists when its future is taken.
        std::shared_future<void> cancelled{m_cancelled.get_future().share()};
        void Cancel() override {
            IdleRouteMonitor::Cancel();
            std::call_once(m_once, [this] { m_cancelled.set_value(); });
        }
    };
    // The listener announces that it has entered, then blocks until the engine starts cancelling,
    // then reads the engine. Destroying the engine must therefore wait for this call to return.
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

    std::vector<platform::KernelRoute> kernel = {Route("10.0.0.0", 8, "192.168.1.1", 5)};
    auto monitor = std::make_unique<CancelTellingMonitor>();
    // A pointer to the monitor is kept before ownership moves into the engine, so the test can
    // fire it and share its future.
    CancelTellingMonitor* watch = monitor.get();
    // The listener leaves only once Cancel has been called, which happens as the engine begins to
    // go.
    listener.leave = watch->cancelled;
    testsupport::TempDir dir;
    auto engine = std::make_unique<CQuillRoute>(std::make_unique<FakeRouteTable>(&kernel),
                                                std::make_unique<CPersistentRoutes>(dir.File("PersistentRoutes")),
                                                std::move(monitor), std::make_unique<FakeAddresses>());
    listener.engine = engine.get();
    ASSERT_EQ(engine->Refresh(), 0u);
    // The listener is set before the watcher starts, so the first change reaches it.
    engine->SetListener(&listener);
    engine->StartWatcher();
    // This simulates a table change, which sends the watcher into the blocked listener.
    watch->Fire();
    // The engine is destroyed only once the watcher is inside the listener. Waiting at most ten
    // seconds keeps a hang from stalling the suite.
    ASSERT_EQ(listener.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Destruction must cancel the monitor, which releases the listener, and then join the watcher.
    // Only after that may members be freed.
    engine.reset();
    // The value is set by the listener's GetRows call. One row means it read the single-route
    // table while the engine was still whole.
    EXPECT_EQ(listener.rowsSeen, 1u);
}

}  // namespace

namespace {

// Sets a route's type and table. Routes other than unicast and local lose their hops, so a
// blackhole carries no next hop.
platform::KernelRoute Kind(platform::KernelRoute route, uint8_t type, uint32_t table) {
    route.type = type;
    route.table = table;
    if (type != RTN_UNICAST && type != RTN_LOCAL) route.nextHops.clear();
    return route;
}

}  // namespace

// Adds an IPv4 local route in the local table and three IPv6 routes: one through fe80::1, a
// blackhole, and a default route that the checks below place in table 100. The view decides which
// routes become rows.
TEST_F(RoutesTest, TheViewPicksFamilyAndTableAndIpv6RowsReadAsIpShowsThem) {
    m_kernel.push_back(Kind(Route("192.168.1.10", 32, "0.0.0.0", 0), RTN_LOCAL, RT_TABLE_LOCAL));
    m_kernel.push_back(Route6("fd00:1::", 64, "fe80::1", 1024));
    m_kernel.push_back(Kind(Route6("fd00:2::", 48, "", 1024), RTN_BLACKHOLE, RT_TABLE_MAIN));
    m_kernel.push_back(Route6("::", 0, "fd00:1::1", 1024, 100));
    // Formats one row's column texts, passing the row's position counted from 1.
    const auto texts = [this](size_t row) { return RouteRowTexts(m_routes->GetRows().at(row), int(row) + 1); };

    // The old view: the IPv4 main table only.
    ASSERT_EQ(m_routes->Refresh(), 0u);
    // The default view shows only IPv4 routes in the main table. TablesWithRoutes still lists
    // every table that holds IPv4 routes, in ascending number.
    EXPECT_EQ(m_routes->GetRows().size(), 3u);
    EXPECT_EQ(m_routes->TablesWithRoutes(), (std::vector<uint32_t>{RT_TABLE_MAIN, RT_TABLE_LOCAL}));

    // The IPv6 main view holds the gateway route and the blackhole. The table-100 default only
    // appears among the tables.
    m_routes->SetView({AF_INET6, RT_TABLE_MAIN});
    ASSERT_EQ(m_routes->Refresh(), 0u);
    ASSERT_EQ(m_routes->GetRows().size(), 2u);
    EXPECT_EQ(m_routes->TablesWithRoutes(), (std::vector<uint32_t>{100, RT_TABLE_MAIN}));
    const std::vector<std::string> gateway = texts(0);
    EXPECT_EQ(gateway[kRouteColDestination], "fd00:1::");
    EXPECT_EQ(gateway[kRouteColMask], "/64");
    EXPECT_EQ(gateway[kRouteColNextHop], "fe80::1");
    EXPECT_EQ(gateway[kRouteColInterfaceAddress], "");  // the link's IPv4 address says nothing here
    // Large metrics are shown with digit groups, so 1024 becomes "1 024".
    EXPECT_EQ(gateway[kRouteColMetric], "1 024");
    EXPECT_EQ(gateway[kRouteColKind], "unicast");
    EXPECT_EQ(gateway[kRouteColTable], "main");
    EXPECT_EQ(m_routes->GetRows()[0].type, kRouteTypeIndirect);
    const std::vector<std::string> blackhole = texts(1);
    EXPECT_EQ(blackhole[kRouteColNextHop], "");
    EXPECT_EQ(blackhole[kRouteColKind], "blackhole");
    // A blackhole comes back from the file's IPv6 section.
    EXPECT_TRUE(CanBePersistent(m_routes->GetRows()[1]));

    // All families and all tables give seven rows: five in main, one in local and one in table
    // 100.
    m_routes->SetView({AF_UNSPEC, kAllRouteTables});
    ASSERT_EQ(m_routes->Refresh(), 0u);
    std::multiset<std::string> tables;
    for (size_t i = 0; i < m_routes->GetRows().size(); ++i) tables.insert(texts(i)[kRouteColTable]);
    EXPECT_EQ(tables, (std::multiset<std::string>{"main", "main", "main", "local", "main", "main", "100"}));
}

TEST_F(RoutesTest, TableNamesAndFamiliesAreReadAsIpReadsThem) {
    CRouteTableNames names;
    // Lines are number and name, separated by spaces or tabs. Numbers may be hex, so 0x65 is 101,
    // and text after "#" is ignored. "bad line" and a bare number add no name.
    names.AddText("# reserved values\n255\tlocal\n100 vpn\n0x65 \tlab # trailing words\nbad line\n102\n");
    const struct {
        const char* word;
        bool valid;
        uint32_t table;
    } tables[] = {{"vpn", true, 100}, {"lab", true, 101}, {"main", true, RT_TABLE_MAIN}, {"default", true, 253},
                  {"200", true, 200}, {"all", true, kAllRouteTables}, {"0", false, 0},  {"nosuch", false, 0},
                  {"", false, 0},     {"4294967296", false, 0}};
    for (const auto& each : tables) {
        // The output is preset to a value no case expects, so a valid parse must overwrite it.
        uint32_t table = 12345;
        EXPECT_EQ(ParseRouteTable(each.word, names, table), each.valid) << each.word;
        if (each.valid) {
            EXPECT_EQ(table, each.table) << each.word;
        }
    }
    EXPECT_EQ(names.Name(101), "lab");
    EXPECT_EQ(names.Name(102), "102");  // a number without a name stays a number
    // "6" reads as IPv6, "all" as any family, and "5" is refused.
    uint8_t family = 0;
    EXPECT_TRUE(ParseRouteFamily("6", family));
    EXPECT_EQ(family, AF_INET6);
    EXPECT_TRUE(ParseRouteFamily("all", family));
    EXPECT_EQ(family, AF_UNSPEC);
    EXPECT_FALSE(ParseRouteFamily("5", family));
}

TEST_F(RoutesTest, PolicyRulesReadAsIpRuleWritesThem) {
    CRouteTableNames names;
    names.AddText("100 vpn\n");
    // The helper tries the text as IPv6 first and falls back to IPv4 through inet_addr.
    const auto address = [](const char* text) {
        uint8_t bytes[16] = {};
        if (inet_pton(AF_INET6, text, bytes) == 1) return platform::RouteAddress::Ipv6(bytes);
        return platform::RouteAddress::Ipv4(inet_addr(text));
    };
    // This rule sets only priority and table. Its selector is "from all" and it prints no
    // suppress_prefixlength, unlike the rule below, which sets that field to 0.
    platform::RoutingRule main;
    main.priority = 32766;
    main.table = RT_TABLE_MAIN;
    platform::RoutingRule vpn;
    vpn.source = address("10.9.0.0");
    vpn.sourceLength = 16;
    vpn.inputInterface = "eth0";
    vpn.hasFwmark = true;
    vpn.fwmark = 0x10;
    vpn.fwmask = 0xff;
    vpn.table = 100;
    // invert adds "not" before the selector. Table 100 prints as "vpn" because names came from
    // AddText.
    vpn.invert = true;
    platform::RoutingRule host;
    host.destination = address("192.0.2.7");
    host.destinationLength = 32;
    host.action = 2;  // goto
    host.gotoPriority = 500;
    platform::RoutingRule ipv6;
    ipv6.family = AF_INET6;
    ipv6.destination = address("fd00::");
    ipv6.destinationLength = 8;
    ipv6.outputInterface = "wg0";
    ipv6.action = 8;  // prohibit
    platform::RoutingRule suppress;
    suppress.table = RT_TABLE_MAIN;
    // A prefix length of 0 is still printed. The main rule, left at its initial value, prints
    // none, so 0 counts as set here.
    suppress.suppressPrefixLength = 0;
    const struct {
        platform::RoutingRule rule;
        const char* selector;
        const char* action;
    } cases[] = {
        {main, "from all", "lookup main"},
        {vpn, "not from 10.9.0.0/16 fwmark 0x10/0xff iif eth0", "lookup vpn"},
        {host, "from all to 192.0.2.7", "goto 500"},
        {ipv6, "from all to fd00::/8 oif wg0", "prohibit"},
        {suppress, "from all", "lookup main suppress_prefixlength 0"},
    };
    for (const auto& each : cases) {
        const std::vector<std::string> texts = RuleRowTexts(each.rule, names);
        EXPECT_EQ(texts[kRuleColSelector], each.selector);
        EXPECT_EQ(texts[kRuleColAction], each.action);
    }
    EXPECT_EQ(RuleRowTexts(main, names)[kRuleColPriority], "32766");
}

namespace {

// Gives link names for indices 1 and 2, so eth0 resolves to interface 2 in the IPv6 tests.
class FakeLinkNames : public platform::ILinkNameTable {
public:
    int Read(std::map<uint32_t, std::string>& names) override {
        names = {{1, "lo"}, {2, "eth0"}};
        return 0;
    }
};

}  // namespace

// IPv6 prefixes are written as lengths, with or without "/". A mask in address form, 129 or an
// empty prefix is out of range. The interface may carry a bracketed address after its name.
// Link-local gateways need an interface when setting but not when deleting. An unknown name, or
// "::" as gateway with no interface, gives NoSuchInterface.
TEST_F(RoutesTest, Ipv6FormsAreCheckedBeforeAnythingIsSent) {
    CQuillIpMap addresses(std::make_unique<FakeAddresses>(), std::make_unique<FakeLinkNames>());
    ASSERT_EQ(addresses.Refresh(), 0u);
    const struct {
        CRouteFields fields;
        RouteUse use;
        RouteFormError expected;
    } cases[] = {
        {{"fd00:1::", "64", "fd00::1"}, RouteUse::Set, RouteFormError::None},
        {{"fd00:1::", "/64", "fe80::1", 1, false, "eth0 (192.168.1.10)"}, RouteUse::Set, RouteFormError::None},
        {{"::", "0", "fe80::1", 1, false, "eth0"}, RouteUse::Set, RouteFormError::None},
        {{"fd00:1::", "64", "", 1, false, "eth0"}, RouteUse::Set, RouteFormError::None},
        {{"fd00:1::", "129", "fd00::1"}, RouteUse::Set, RouteFormError::PrefixOutOfRange},
        {{"fd00:1::", "ffff:ffff::", "fd00::1"}, RouteUse::Set, RouteFormError::PrefixOutOfRange},
        {{"fd00:1::", "", "fd00::1"}, RouteUse::Set, RouteFormError::PrefixOutOfRange},
        {{"fd00:1::1", "64", "fd00::1"}, RouteUse::Set, RouteFormError::HostBitsOutsideMask},
        {{"fd00:1::", "64", "192.168.1.1"}, RouteUse::Set, RouteFormError::FamiliesDiffer},
        {{"10.0.0.0", "255.0.0.0", "fd00::1"}, RouteUse::Set, RouteFormError::FamiliesDiffer},
        {{"fd00:1::", "64", "fe80::1"}, RouteUse::Set, RouteFormError::LinkLocalNeedsInterface},
        {{"fd00:1::", "64", "fe80::1"}, RouteUse::Delete, RouteFormError::None},
        {{"fd00:1::", "64", "fe80::1", 1, false, "wlan9"}, RouteUse::Set, RouteFormError::NoSuchInterface},
        {{"fd00:1::", "64", "::"}, RouteUse::Set, RouteFormError::NoSuchInterface},
        {{"fd00:1::g", "64", "fd00::1"}, RouteUse::Set, RouteFormError::BadAddress},
    };
    for (const auto& each : cases) {
        CRouteRow row;
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow(each.fields, each.use, addresses, [](uint32_t, uint32_t&) { return ENETUNREACH; }, row,
                                lookup),
                  each.expected)
            << each.fields.destination << " " << each.fields.mask << " " << each.fields.gateway << " "
            << each.fields.interfaceName;
    }
    CRouteRow row;
    int lookup = 0;
    // Here the lookup succeeds. Metric 0 becomes 1024, and eth0 gives interface 2 through
    // FakeLinkNames.
    ASSERT_EQ(BuildRouteRow({"fd00:1::", "64", "fe80::1", 0, false, "eth0"}, RouteUse::Set, addresses,
                            [](uint32_t, uint32_t&) { return 0; }, row, lookup),
              RouteFormError::None);
    EXPECT_EQ(row.kernel.family, AF_INET6);
    EXPECT_EQ(row.kernel.Destination().Text(), "fd00:1::");
    EXPECT_EQ(row.kernel.prefixLength, 64);
    EXPECT_EQ(row.kernel.metric, 1024u);  // as the kernel lists a route given metric 0
    ASSERT_EQ(row.kernel.nextHops.size(), 1u);
    EXPECT_EQ(row.kernel.nextHops[0].gateway.Text(), "fe80::1");
    EXPECT_EQ(row.kernel.nextHops[0].interfaceIndex, 2u);
}

// Add, change and delete of IPv6 routes act on exactly the route given, as
// for IPv4; a persistent IPv6 route goes to the file's own section and
// leaves the IPv4 lines where older versions read them.
TEST_F(RoutesTest, Ipv6RoutesAreEditedExactlyAndKeptInTheirOwnSection) {
    m_dir.Write("PersistentRoutes", "10.0.0.0,255.0.0.0,192.168.1.1,5\n");
    // A new engine with link names is needed so that "eth0" in IPv6 forms resolves. The file
    // starts with one IPv4 line.
    m_routes = std::make_unique<CQuillRoute>(std::make_unique<FakeRouteTable>(&m_kernel),
                                             std::make_unique<CPersistentRoutes>(File()), nullptr,
                                             std::make_unique<FakeAddresses>(), std::make_unique<FakeLinkNames>());
    m_routes->SetView({AF_INET6, RT_TABLE_MAIN});
    ASSERT_EQ(m_routes->Refresh(), 0u);
    // The builder uses the engine's own address map, which knows the link names, rather than
    // m_addresses.
    const auto build = [this](CRouteFields fields) {
        CRouteRow row;
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow(fields, RouteUse::Set, m_routes->Addresses(), [](uint32_t, uint32_t&) { return 0; },
                                row, lookup),
                  RouteFormError::None);
        return row;
    };
    // A non-persistent route to the same prefix at metric 1024 must survive every edit of the
    // metric-5 route.
    m_kernel.push_back(Route6("fd00:7::", 64, "fd00::1", 1024));  // same destination, another metric
    ASSERT_EQ(m_routes->Add(build({"fd00:7::", "64", "fe80::1", 5, true, "eth0"})), 0u);
    ASSERT_EQ(m_routes->Add(build({"fd00:8::", "48", "", 5, true, "eth0"})), 0u);
    // IPv6 lines are prefix, gateway, interface and metric, under an [IPv6] header after the IPv4
    // lines. "::" marks a route with no gateway.
    EXPECT_EQ(m_dir.Read("PersistentRoutes"),
              "10.0.0.0,255.0.0.0,192.168.1.1,5\n[IPv6]\nfd00:7::/64,fe80::1,eth0,5\nfd00:8::/48,::,eth0,5\n");
    ASSERT_EQ(m_routes->Refresh(), 0u);
    std::vector<CRouteRow> rows = m_routes->GetRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].persistent);
    EXPECT_TRUE(rows[1].persistent);
    EXPECT_TRUE(rows[2].persistent);

    // An IPv4 route stored later goes before the IPv6 section.
    CPersistentRoutes store(File());
    ASSERT_EQ(store.Store(CPersistentRoute::Ipv4(A("172.16.0.0"), A("255.240.0.0"), A("192.168.1.1"), 1)), 0);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.1,5\n172.16.0.0,255.240.0.0,192.168.1.1,1\n"
                                              "[IPv6]\nfd00:7::/64,fe80::1,eth0,5\nfd00:8::/48,::,eth0,5\n");

    // Change the gateway of the metric-5 route: the metric-1024 route with
    // the same destination stays, the file follows.
    const CRouteRow old = rows[1];
    // The new gateway is fd00::9 with no interface, so the rewritten line has an empty interface
    // field. The file drops the old line and appends the new one at the end of the section.
    CRouteRow changed = ChangedRoute(old, build({"fd00:7::", "64", "fd00::9", 5, true, ""}));
    ASSERT_EQ(m_routes->Change(old, changed), 0u);
    ASSERT_EQ(m_routes->Refresh(), 0u);
    rows = m_routes->GetRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kernel.metric, 1024u);
    EXPECT_EQ(rows[0].kernel.nextHops[0].gateway.Text(), "fd00::1");
    EXPECT_EQ(rows[1].kernel.nextHops[0].gateway.Text(), "fd00::9");
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.1,5\n172.16.0.0,255.240.0.0,192.168.1.1,1\n"
                                              "[IPv6]\nfd00:8::/48,::,eth0,5\nfd00:7::/64,fd00::9,,5\n");
    // Delete takes that route and its line, nothing else.
    const CRouteRow moved = *std::find_if(rows.begin(), rows.end(), [](const CRouteRow& row) {
        return row.kernel.metric == 5 && row.kernel.prefixLength == 64;
    });
    ASSERT_EQ(m_routes->Delete(moved), 0u);
    ASSERT_EQ(m_routes->Refresh(), 0u);
    EXPECT_EQ(m_routes->GetRows().size(), 2u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.0.0.0,255.0.0.0,192.168.1.1,5\n172.16.0.0,255.240.0.0,192.168.1.1,1\n"
                                              "[IPv6]\nfd00:8::/48,::,eth0,5\n");
    // Lines of the IPv6 section read back as written; damaged ones are no route.
    for (const char* name : {"fd00:7::/64,fe80::1,eth0,5", "::/0,fd00::1,,1024", "fd00:9::/64,::,,1024,blackhole"}) {
        const auto route = CPersistentRoute::FromIpv6ValueName(name);
        ASSERT_TRUE(route) << name;
        EXPECT_EQ(route->ValueName(), name);
    }
    // Refused lines are those with host bits, a prefix over 128, no prefix, an IPv4 gateway, an
    // interface name containing a space, "unicast" as kind, a missing metric, or the IPv4 line
    // format.
    for (const char* damaged : {"fd00:7::1/64,fe80::1,eth0,5", "fd00:7::/129,fe80::1,eth0,5", "fd00:7::,fe80::1,eth0,5",
                                "fd00:7::/64,10.0.0.1,eth0,5", "fd00:7::/64,fe80::1,eth 0,5",
                                "fd00:7::/64,fe80::1,eth0,5,unicast", "fd00:7::/64,fe80::1,eth0", "10.0.0.0,255.0.0.0,192.168.1.1,5"})
        EXPECT_FALSE(CPersistentRoute::FromIpv6ValueName(damaged)) << damaged;
}
