// The routing engine on the real kernel inside the private namespace, with
// veth links: add, change and delete compared with `ip -j route`; a change
// touches exactly the route it replaces (beside routes of the same
// destination, an onlink and a multipath route) and a refused one leaves the
// table as it was; the watcher woken by `ip route add`; `larkspur
// --restore-routes` line by line; the `routes` report verb against `ip -j
// route` with multipath, IPv6 next hops, blackhole and a link without IPv4.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "app/Language.h"
#include "app/report/CommandReport.h"
#include "app/report/ReportFormat.h"
#include "netcfg/QuillRoute.h"
#include "netcfg/RouteForm.h"
#include "netcfg/RouteReport.h"
#include "netcfg/RouteText.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

using Routes = std::multiset<std::string>;

// Always passes "-4 -j", so only IPv4 routes or rules come back as JSON. A failing command is
// recorded but its output is still parsed, and the JSON parser throws if the output is not JSON.
nlohmann::json IpJson(const std::vector<std::string>& words) {
    std::vector<std::string> command = {"ip", "-4", "-j"};
    command.insert(command.end(), words.begin(), words.end());
    const auto result = testsupport::RunCommand(command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return nlohmann::json::parse(result.output);
}

// A route of `ip -j route` as "destination/prefix kind metric hop,hop", each hop
// "gateway@dev" with "!" when onlink; the gateway empty on the link.
std::string IpKey(const nlohmann::json& route) {
    std::string destination = route.at("dst");
    if (destination == "default") destination = "0.0.0.0/0";
    if (destination.find('/') == std::string::npos) destination += "/32";
    // A gateway of another family appears under "via" with a "host" field (for example `via inet6
    // fe80::1`). A plain gateway appears under "gateway".
    const auto hopKey = [](const nlohmann::json& hop) {
        std::string gateway = hop.value("gateway", "");
        if (hop.contains("via")) gateway = hop.at("via").at("host");
        const auto flags = hop.value("flags", nlohmann::json::array());
        const bool onlink = std::find(flags.begin(), flags.end(), "onlink") != flags.end();
        return gateway + "@" + hop.value("dev", "") + (onlink ? "!" : "");
    };
    std::string hops;
    // Hops of a multipath route are joined in the order ip lists them. A route with neither
    // nexthops nor dev, such as an IPv4 blackhole, gets an empty hop part, so its key ends in a
    // space.
    if (route.contains("nexthops")) {
        for (const auto& hop : route.at("nexthops")) hops += (hops.empty() ? "" : ",") + hopKey(hop);
    } else if (route.contains("dev")) {
        hops = hopKey(route);
    }
    return destination + " " + route.value("type", "unicast") + " " + std::to_string(route.value("metric", 0)) + " " +
           hops;
}

// Every next hop of an `ip -j route` entry: its gateway ("" on the link) and link.
std::vector<std::pair<std::string, std::string>> IpHops(const nlohmann::json& route) {
    // Without "nexthops" the route itself is its one hop. A direct route therefore yields a single
    // pair with an empty gateway.
    std::vector<std::pair<std::string, std::string>> hops;
    const auto add = [&hops](const nlohmann::json& hop) {
        hops.emplace_back(hop.contains("via") ? hop.at("via").at("host").get<std::string>() : hop.value("gateway", ""),
                          hop.value("dev", ""));
    };
    if (route.contains("nexthops"))
        for (const auto& hop : route.at("nexthops")) add(hop);
    else
        add(route);
    return hops;
}

// `text` joined to `list` by ", " unless it is empty.
void Join(std::string& list, const std::string& text) {
    // Joining "a" then "b" onto "" gives "a, b". Empty texts are skipped, so they leave no stray
    // separator.
    if (!text.empty()) list += (list.empty() ? "" : ", ") + text;
}

// A multiset, so two routes with the same key are both counted and a second copy is visible.
Routes IpRoutes() {
    Routes routes;
    for (const auto& route : IpJson({"route", "show", "table", "main"})) routes.insert(IpKey(route));
    return routes;
}

class RoutesNetnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::InPrivateNetns()) return;
        testsupport::AddVethPair("rt0", "10.1.0.1/24", "rt1", "");
        testsupport::AddVethPair("rt2", "10.2.0.1/24", "rt3", "");
        testsupport::AddVethPair("rt4", "", "rt5", "");  // a link without IPv4
        testsupport::Ip("-6 addr add fd00:1::1/64 dev rt0 nodad");
        testsupport::Ip("-6 addr add fd00:2::1/64 dev rt2 nodad");
    }
    // The baseline is taken before any test route exists, so TearDown can tell test routes from
    // the namespace's own.
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        m_baseline = IpRoutes();
        m_engine = std::make_unique<CQuillRoute>(nullptr, std::make_unique<CPersistentRoutes>(File()));
        ASSERT_EQ(m_engine->Refresh(), 0u);
    }
    // Only IPv4 routes of the main table are removed, by kind, destination and metric, and the
    // result of each delete is ignored. Tests that add IPv6 routes or routes in table 100 remove
    // those themselves.
    void TearDown() override {
        // Every test leaves the table as it found it.
        for (const auto& route : IpJson({"route", "show", "table", "main"}))
            if (m_baseline.count(IpKey(route)) == 0) {
                std::string destination = route.at("dst");
                testsupport::RunCommand({"ip", "route", "del", route.value("type", "unicast"), destination, "metric",
                                         std::to_string(route.value("metric", 0))});
            }
    }
    std::string File() const { return m_dir.File("PersistentRoutes"); }
    // Builds a row the way the page form does, taking the interface from the engine's
    // best-interface lookup. It expects no form error and a lookup result of 0.
    CRouteRow Build(const char* destination, const char* mask, const char* gateway, uint32_t metric,
                    bool persistent) {
        CRouteRow row;
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow({destination, mask, gateway, metric, persistent}, RouteUse::Set,
                                m_engine->Addresses(),
                                [this](uint32_t to, uint32_t& index) { return int(m_engine->BestInterface(to, index)); },
                                row, lookup),
                  RouteFormError::None);
        EXPECT_EQ(lookup, 0);
        return row;
    }
    // The engine's row of the route `ip` lists under that key.
    CRouteRow Listed(const std::string& key) {
        // The engine is refreshed first so its rows and ip's listing come from the same table
        // state. The index lookup needs both in the same order.
        EXPECT_EQ(m_engine->Refresh(), 0u);
        const auto routes = IpJson({"route", "show", "table", "main"});
        for (size_t i = 0; i < routes.size(); ++i)
            if (IpKey(routes[i]) == key) return m_engine->GetRows().at(i);  // both in the kernel's order
        ADD_FAILURE() << "no route " << key;
        return {};
    }

    testsupport::TempDir m_dir;
    Routes m_baseline;
    std::unique_ptr<CQuillRoute> m_engine;
};

TEST_F(RoutesNetnsTest, AddChangeAndDeleteAgreeWithIp) {
    ASSERT_EQ(m_engine->Add(Build("10.20.0.0", "255.255.0.0", "10.1.0.2", 5, true)), 0u);
    EXPECT_EQ(IpRoutes().count("10.20.0.0/16 unicast 5 10.1.0.2@rt0"), 1u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.20.0.0,255.255.0.0,10.1.0.2,5\n");

    const CRouteRow added = Listed("10.20.0.0/16 unicast 5 10.1.0.2@rt0");
    EXPECT_TRUE(added.persistent);
    ASSERT_EQ(m_engine->Change(added, ChangedRoute(added, Build("10.20.0.0", "255.255.0.0", "10.2.0.3", 6, true))), 0u);
    Routes routes = IpRoutes();
    EXPECT_EQ(routes.count("10.20.0.0/16 unicast 5 10.1.0.2@rt0"), 0u);
    EXPECT_EQ(routes.count("10.20.0.0/16 unicast 6 10.2.0.3@rt2"), 1u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.20.0.0,255.255.0.0,10.2.0.3,6\n");

    const CRouteRow changed = Listed("10.20.0.0/16 unicast 6 10.2.0.3@rt2");
    ASSERT_EQ(m_engine->Delete(changed), 0u);
    // After the delete the table equals the baseline and the file is empty. A second delete of the
    // same row finds nothing and returns ESRCH.
    EXPECT_EQ(IpRoutes(), m_baseline);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "");
    EXPECT_EQ(m_engine->Delete(changed), uint32_t(ESRCH));
}

// The kernel deletes by kind only when asked to: a delete of the listed
// unicast route never takes the multicast route listed before it under the
// same destination and metric.
TEST_F(RoutesNetnsTest, DeleteTakesOnlyTheRouteOfItsKind) {
    // "append" lets a unicast route share the multicast route's destination and metric 0, so both
    // exist under one destination.
    testsupport::Ip("route add multicast 239.1.0.0/16 dev rt0");
    testsupport::Ip("route append 239.1.0.0/16 dev rt0");
    const CRouteRow unicast = Listed("239.1.0.0/16 unicast 0 @rt0");
    ASSERT_EQ(m_engine->Delete(unicast), 0u);
    EXPECT_EQ(IpRoutes().count("239.1.0.0/16 multicast 0 @rt0"), 1u);
    EXPECT_EQ(IpRoutes().count("239.1.0.0/16 unicast 0 @rt0"), 0u);
    // Gone already: nothing else with that destination is taken in its place.
    EXPECT_EQ(m_engine->Delete(unicast), uint32_t(ESRCH));
    EXPECT_EQ(IpRoutes().count("239.1.0.0/16 multicast 0 @rt0"), 1u);
}

TEST_F(RoutesNetnsTest, ChangeTouchesExactlyTheSelectedRoute) {
    const std::vector<std::string> setUp = {
        "route add 0.0.0.0/0 via 10.1.0.2 metric 100",
        "route add 0.0.0.0/0 via 10.2.0.2 metric 200",
        "route add 172.26.0.0/24 via 10.1.0.2 metric 5",
        "route add 172.26.0.0/16 via 10.1.0.2 metric 5",
        "route add 172.26.0.0/16 via 10.2.0.2 metric 6",
        "route add 10.8.0.0/16 via 10.99.0.1 dev rt0 onlink metric 3",
        "route add 10.7.0.0/16 metric 4 nexthop via 10.1.0.2 dev rt0 weight 2 nexthop via 10.2.0.2 dev rt2",
    };
    const struct {
        const char* what;
        const char* old;
        CRouteFields form;
        const char* refusedGateway;  // set past the form's checks: one no link reaches
        const char* changed;         // the route's key afterwards; null: the table as it was
    } cases[] = {
        {"metric of a /24 beside two /16", "172.26.0.0/24 unicast 5 10.1.0.2@rt0",
         {"172.26.0.0", "255.255.255.0", "10.1.0.2", 9}, nullptr, "172.26.0.0/24 unicast 9 10.1.0.2@rt0"},
        {"metric of the default beside the backup", "0.0.0.0/0 unicast 100 10.1.0.2@rt0",
         {"0.0.0.0", "0.0.0.0", "10.1.0.2", 50}, nullptr, "0.0.0.0/0 unicast 50 10.1.0.2@rt0"},
        {"gateway of one of two /16", "172.26.0.0/16 unicast 5 10.1.0.2@rt0",
         {"172.26.0.0", "255.255.0.0", "10.2.0.7", 5}, nullptr, "172.26.0.0/16 unicast 5 10.2.0.7@rt2"},
        {"metric of an onlink route", "10.8.0.0/16 unicast 3 10.99.0.1@rt0!", {"10.8.0.0", "255.255.0.0", "10.99.0.1", 8},
         nullptr, "10.8.0.0/16 unicast 8 10.99.0.1@rt0!"},
        {"metric of a multipath route", "10.7.0.0/16 unicast 4 10.1.0.2@rt0,10.2.0.2@rt2",
         {"10.7.0.0", "255.255.0.0", "10.1.0.2", 2}, nullptr, "10.7.0.0/16 unicast 2 10.1.0.2@rt0,10.2.0.2@rt2"},
        {"a gateway no link reaches", "172.26.0.0/24 unicast 5 10.1.0.2@rt0",
         {"172.26.0.0", "255.255.255.0", "10.1.0.2", 9}, "172.31.0.1", nullptr},
        {"an onlink route to a gateway no link reaches", "10.8.0.0/16 unicast 3 10.99.0.1@rt0!",
         {"10.8.0.0", "255.255.0.0", "10.1.0.9", 3}, "172.31.0.1", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The routes are added again for every case. The TearDown call at the end of each case
        // removes them, so these adds never meet an existing key.
        for (const std::string& words : setUp) testsupport::Ip(words);
        const Routes before = IpRoutes();
        const CRouteRow old = Listed(test.old);
        CRouteRow form;
        int lookup = 0;
        BuildRouteRow(test.form, RouteUse::Set, m_engine->Addresses(),
                      [this](uint32_t to, uint32_t& index) { return int(m_engine->BestInterface(to, index)); }, form,
                      lookup);
        CRouteRow changed = ChangedRoute(old, form);
        // The row is cut to one hop through an unreachable gateway with its flags cleared, so no
        // onlink flag lets it pass. The kernel must refuse it, and the old route must be reported
        // untouched.
        if (test.refusedGateway) {
            changed.kernel.nextHops.resize(1);
            changed.kernel.nextHops[0].gateway = platform::RouteAddress::Ipv4(inet_addr(test.refusedGateway));
            changed.kernel.nextHops[0].flags = 0;
        }
        const uint32_t error = m_engine->Change(old, changed);
        Routes expected = before;
        if (test.changed) {
            EXPECT_EQ(error, 0u);
            // find then erase removes one copy of the old key, not every equal key in the
            // multiset.
            expected.erase(expected.find(test.old));
            expected.insert(test.changed);
        } else {
            EXPECT_NE(error, 0u);
            EXPECT_EQ(m_engine->ChangedOldRoute(), OldRouteState::kUntouched);
        }
        EXPECT_EQ(IpRoutes(), expected);
        // Clears this case's routes (none are in the baseline) before the next case adds them
        // again.
        TearDown();
    }
}

// A route a failed change took out is put back as the kernel had it: every
// next hop with its weight, the onlink flag.
TEST_F(RoutesNetnsTest, PutBackRestoresMultipathAndOnlinkRoutesExactly) {
    // A multipath route with a weight, an onlink route, and an IPv4 route through an IPv6 gateway.
    // "-d" adds details, so the final comparison covers attributes the plain listing omits.
    testsupport::Ip("route add 10.7.0.0/16 metric 4 nexthop via 10.1.0.2 dev rt0 weight 2 nexthop via 10.2.0.2 dev rt2");
    testsupport::Ip("route add 10.8.0.0/16 via 10.99.0.1 dev rt0 onlink metric 3");
    testsupport::Ip("route add 10.9.0.0/16 via inet6 fe80::1 dev rt0");
    const auto before = IpJson({"-d", "route", "show", "table", "main"});
    for (const char* key : {"10.7.0.0/16 unicast 4 10.1.0.2@rt0,10.2.0.2@rt2", "10.8.0.0/16 unicast 3 10.99.0.1@rt0!",
                            "10.9.0.0/16 unicast 0 fe80::1@rt0"}) {
        const CRouteRow row = Listed(key);
        ASSERT_EQ(m_engine->Delete(row), 0u) << key;
        EXPECT_EQ(IpRoutes().count(key), 0u);
        // PutBack adds the route again. The EEXIST from the second call shows it adds rather than
        // replaces.
        ASSERT_EQ(m_engine->PutBack(row.kernel), 0u) << key;
        EXPECT_EQ(m_engine->PutBack(row.kernel), uint32_t(EEXIST)) << key;
    }
    // The detailed listing must match before, including weights and the onlink flag.
    EXPECT_EQ(IpJson({"-d", "route", "show", "table", "main"}), before);
}

// Listener called from the watcher's thread, so every field is read and written under `mutex`.
class Fired : public IRouteListener {
public:
    void OnRouteTableChanged() override {
        std::lock_guard lock(mutex);
        ++changes;
        wake.notify_all();
    }
    void OnRouteError(const CQuillException& error) override {
        std::lock_guard lock(mutex);
        // A code of 0 is stored as 1, so any reported error leaves `errors` nonzero.
        errors = error.GetCode() ? error.GetCode() : 1;
        wake.notify_all();
    }
    // True only when a change arrived. A timeout, or an error with no change, gives false.
    bool WaitForChange(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, limit, [this] { return changes > 0 || errors != 0; }) && changes > 0;
    }
    std::mutex mutex;
    std::condition_variable wake;
    int changes = 0;
    uint32_t errors = 0;
};

TEST_F(RoutesNetnsTest, WatcherFiresOnARouteAddedByIp) {
    Fired listener;
    m_engine->SetListener(&listener);
    m_engine->StartWatcher();
    // The watcher joins the group on its own thread: a route set before that
    // goes unseen, so the change is repeated until one is seen or time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool fired = false;
    // Each round adds the route, waits up to 200 ms for the listener, then deletes it. That delete
    // is itself a change the watcher may report later.
    for (int metric = 1; !fired && std::chrono::steady_clock::now() < deadline; ++metric) {
        testsupport::Ip("route replace 10.30.0.0/16 via 10.1.0.2 metric 1");
        fired = listener.WaitForChange(std::chrono::milliseconds(200));
        testsupport::Ip("route del 10.30.0.0/16");
    }
    EXPECT_TRUE(fired);
    // An IPv6 route alone wakes it as well: first what the IPv4 delete
    // still sends is counted and dropped until the watcher is quiet.
    for (;;) {
        {
            std::lock_guard lock(listener.mutex);
            listener.changes = 0;
        }
        if (!listener.WaitForChange(std::chrono::milliseconds(300))) break;
    }
    // fd00:1::2 is on rt0's IPv6 network, so the kernel accepts this gateway.
    testsupport::Ip("-6 route add fd30::/64 via fd00:1::2");
    EXPECT_TRUE(listener.WaitForChange(std::chrono::seconds(10)));
    testsupport::Ip("-6 route del fd30::/64");
    m_engine->StopWatcher();
    // Any error the watcher reported while it ran would have left this nonzero.
    EXPECT_EQ(listener.errors, 0u);
}

TEST_F(RoutesNetnsTest, RestoreRoutesSaysForEveryLineWhatBecameOfIt) {
    const std::string program = std::string(std::getenv("LARKSPUR_PROGRAM_DIR")) + "/larkspur";
    // Runs the program with its data directory set to the temporary directory, so it reads the
    // PersistentRoutes written here. "timeout 60" ends a run that hangs.
    const auto restore = [&] {
        return testsupport::RunCommand(
            {"timeout", "60", "env", "LARKSPUR_DATA_DIR=" + m_dir.Path(), program, "--restore-routes"});
    };
    testsupport::Ip("route add 10.42.0.0/16 via 10.1.0.3 metric 4");  // in the way of a saved route
    const struct {
        const char* line;
        const char* said;   // what the run says after "<line>: "
        const char* route;  // the key `ip` lists afterwards; null: none
    } cases[] = {
        {"10.40.0.0,255.255.0.0,10.1.0.2,4", "restored", "10.40.0.0/16 unicast 4 10.1.0.2@rt0"},
        {"10.41.1.0,255.255.255.0,10.1.0.1,0", "restored", "10.41.1.0/24 unicast 0 @rt0"},
        {"10.42.0.0,255.255.0.0,10.1.0.2,4", "differs from the route there: 10.42.0.0/16 via 10.1.0.3 dev rt0 metric 4",
         "10.42.0.0/16 unicast 4 10.1.0.3@rt0"},
        {"10.43.0.0,255.255.0.0,0.0.0.0,7,blackhole", "restored", "10.43.0.0/16 blackhole 7 "},
        {"10.44.0.0,255.255.0.0,10.1.0.2,99999999999", "refused: not a route line", nullptr},
        {"garbage", "refused: not a route line", nullptr},
        {"10.45.0.0,255.255.0.0,172.31.0.1,1", "refused: the gateway is on the network of no interface", nullptr},
    };
    // The file and the expected output are built in the same order, one output line per file line.
    std::string file, expected;
    for (const auto& test : cases) {
        file += std::string(test.line) + "\n";
        expected += std::string(test.line) + ": " + test.said + "\n";
    }
    m_dir.Write("PersistentRoutes", file);
    const auto first = restore();
    // Exit 1 because some lines were refused or differed from the table.
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(first.output, expected);
    const Routes routes = IpRoutes();
    for (const auto& test : cases)
        if (test.route) {
            EXPECT_EQ(routes.count(test.route), 1u) << test.route;
        }
    // Four more routes than the baseline: the three restored ones and the 10.42 route added above.
    // Refused lines added nothing.
    EXPECT_EQ(routes.size(), m_baseline.size() + 4);

    // Only routes that are all there as written: a second run finds them, exits 0, doubles nothing.
    m_dir.Write("PersistentRoutes", std::string(cases[0].line) + "\n" + cases[1].line + "\n" + cases[3].line + "\n");
    const auto second = restore();
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output, std::string(cases[0].line) + ": already present\n" + cases[1].line + ": already present\n" +
                                 cases[3].line + ": already present\n");
    EXPECT_EQ(IpRoutes(), routes);

    // A file others may write decides nothing.
    testsupport::Ip("route del 10.40.0.0/16");
    ASSERT_EQ(testsupport::RunCommand({"chmod", "666", File()}).exitCode, 0);
    EXPECT_EQ(restore().exitCode, 1);
    EXPECT_EQ(IpRoutes().count("10.40.0.0/16 unicast 4 10.1.0.2@rt0"), 0u);
}

TEST_F(RoutesNetnsTest, ReportAgreesWithIpJson) {
    // Each route probes one listing case: a gateway, a blackhole, multipath with a weight, an IPv6
    // gateway, a link without IPv4, and a multipath default. TearDown removes them afterwards.
    testsupport::Ip("route add 10.50.0.0/16 via 10.1.0.2 metric 9");
    testsupport::Ip("route add blackhole 10.51.0.0/16");
    testsupport::Ip("route add 10.52.0.0/16 metric 4 nexthop via 10.1.0.2 dev rt0 weight 2 nexthop via 10.2.0.2 dev rt2");
    testsupport::Ip("route add 10.53.0.0/16 via inet6 fe80::1 dev rt0");
    testsupport::Ip("route add 10.54.0.0/16 dev rt4");
    testsupport::Ip("route add 0.0.0.0/0 nexthop via 10.1.0.2 nexthop via 10.2.0.2");
    RegisterRoutesReportVerbs();
    const report::Verb* verb = report::FindVerb("routes");
    ASSERT_TRUE(verb);
    report::Document document;
    std::string error;
    ASSERT_EQ(verb->run({}, document, error), report::kExitOk) << error;
    ASSERT_EQ(document.sections.size(), 1u);
    const report::Table& table = document.sections[0].table;
    // "destination/prefix next hops metric interfaces"; the list names a
    // direct route's next hop by the address it sends from, "0.0.0.0" for none.
    Routes reported;
    // Report rows are turned into "destination/prefix next-hop metric interfaces", with the prefix
    // computed from the dotted mask.
    for (const auto& row : table.rows) {
        uint32_t mask = 0;
        ASSERT_TRUE(ParseIpv4(row[kRouteColMask], mask));
        reported.insert(row[kRouteColDestination] + "/" + std::to_string(MaskToPrefix(mask)) + " " +
                        row[kRouteColNextHop] + " " + row[kRouteColMetric] + " " + row[kRouteColInterface]);
    }
    Routes expected;
    for (const auto& route : IpJson({"route", "show", "table", "main"})) {
        const std::string key = IpKey(route);
        std::string hops, devs;
        for (const auto& [gateway, device] : IpHops(route)) {
            Join(hops, gateway.empty() ? route.value("prefsrc", "") : gateway);
            Join(devs, device);
        }
        expected.insert(key.substr(0, key.find(' ')) + " " + (hops.empty() ? "0.0.0.0" : hops) + " " +
                        std::to_string(route.value("metric", 0)) + " " + devs);
    }
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(reported.count("10.52.0.0/16 10.1.0.2, 10.2.0.2 4 rt0, rt2"), 1u);
    EXPECT_EQ(reported.count("10.53.0.0/16 fe80::1 0 rt0"), 1u);
    EXPECT_EQ(reported.count("10.54.0.0/16 0.0.0.0 0 rt4"), 1u);

    // JSON: numbers as numbers, the persistent mark a boolean of its own.
    const auto json = nlohmann::json::parse(report::FormatDocument(document, report::Format::Json));
    // One JSON object per table row. "number" starts at 1, in row order.
    ASSERT_EQ(json.size(), table.rows.size());
    for (size_t i = 0; i < json.size(); ++i) {
        EXPECT_EQ(json[i].at("number"), i + 1);
        EXPECT_TRUE(json[i].at("metric").is_number());
        EXPECT_TRUE(json[i].at("persistent").is_boolean());
    }
    // The text formats keep the list's columns but the table's (one table
    // here), the mark in the number.
    const std::string csv = report::FormatDocument(document, report::Format::Csv);
    // kRouteColumnCount - 2 commas mean kRouteColumnCount - 1 fields in the header line, which
    // ends at CRLF.
    const std::string header = csv.substr(0, csv.find("\r\n"));
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), kRouteColumnCount - 2) << header;
}

// Both families and every table against `ip -j [-6] route show table all`,
// with IPv6 routes of every kind and routes in a numbered table.
TEST_F(RoutesNetnsTest, ReportOfEveryTableAndBothFamiliesAgreesWithIpJson) {
    // Each route comes with its own delete, run at the end, since TearDown clears only IPv4 routes
    // of the main table. The local route is deleted from table local.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"-6 route add fd10::/64 via fd00:1::2 metric 9", "-6 route del fd10::/64"},
        {"-6 route add blackhole fd11::/64", "-6 route del blackhole fd11::/64"},
        {"-6 route add unreachable fd12::/64", "-6 route del unreachable fd12::/64"},
        {"-6 route add prohibit fd13::/64", "-6 route del prohibit fd13::/64"},
        {"-6 route add local fd14::1 dev rt0", "-6 route del local fd14::1 dev rt0 table local"},
        {"-6 route add fd15::/64 metric 4 nexthop via fd00:1::2 dev rt0 weight 2 nexthop via fd00:2::2 dev rt2",
         "-6 route del fd15::/64"},
        {"-6 route add fd16::/64 via fd99::1 dev rt0 onlink", "-6 route del fd16::/64"},
        {"-6 route add fd17::/64 via fe80::1 dev rt2", "-6 route del fd17::/64"},
        {"-6 route add default via fe80::2 dev rt0 table 100", "-6 route del default table 100"},
        {"-6 route add throw fd19::/64 table 100", "-6 route del throw fd19::/64 table 100"},
        {"route add 10.58.0.0/16 dev rt0 table 100", "route del 10.58.0.0/16 table 100"},
        {"route add 10.59.0.0/16 nexthop via 10.1.0.2 nexthop via 10.2.0.2", "route del 10.59.0.0/16"},
    };
    for (const auto& [add, remove] : routes) testsupport::Ip(add);
    // The type column tells a gateway from a link's own address by its text.
    const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
    // Needed because reportKey compares the type column with the text RouteTypeText gives.
    ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    RegisterRoutesReportVerbs();
    const report::Verb* verb = report::FindVerb("routes");
    ASSERT_TRUE(verb);
    // Runs the verb with --family and --table and parses its JSON output. A non-OK exit is
    // recorded without stopping the test.
    const auto report = [&](const std::string& family, const std::string& table) {
        report::Document document;
        std::string error;
        EXPECT_EQ(verb->run({{}, {{"--family", family}, {"--table", table}}}, document, error), report::kExitOk)
            << error;
        return nlohmann::json::parse(report::FormatDocument(document, report::Format::Json));
    };
    // "family destination/prefix kind table metric gateways devices"; a
    // next hop counts where the route goes through a gateway.
    const auto reportKey = [](const nlohmann::json& row) {
        const std::string gateways = row.at("type") == RouteTypeText(kRouteTypeIndirect) ? row.at("next_hop").get<std::string>() : "";
        return std::to_string(row.at("family").get<int>()) + " " + row.at("destination").get<std::string>() + "/" +
               std::to_string(row.at("prefix_length").get<int>()) + " " + row.at("kind").get<std::string>() + " " +
               row.at("table").get<std::string>() + " " + std::to_string(row.at("metric").get<uint32_t>()) + " " +
               gateways + " " + row.at("interface_name").get<std::string>();
    };
    // Builds the same key from ip's JSON. A missing table means "main", and destinations get /128
    // or /32 by family.
    const auto ipKey = [](const nlohmann::json& route, const std::string& family) {
        std::string destination = route.at("dst");
        if (destination == "default") destination = family == "6" ? "::/0" : "0.0.0.0/0";
        if (destination.find('/') == std::string::npos) destination += family == "6" ? "/128" : "/32";
        std::string gateways, devices;
        for (const auto& [gateway, device] : IpHops(route)) {
            Join(gateways, gateway);
            Join(devices, device);
        }
        return family + " " + destination + " " + route.value("type", "unicast") + " " +
               route.value("table", "main") + " " + std::to_string(route.value("metric", 0u)) + " " + gateways + " " +
               devices;
    };
    const auto ipRoutes = [&](const std::string& family) {
        const auto result = testsupport::RunCommand({"ip", "-" + family, "-j", "route", "show", "table", "all"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        Routes keys;
        for (const auto& route : nlohmann::json::parse(result.output)) keys.insert(ipKey(route, family));
        return keys;
    };
    const auto reported = [&](const std::string& family, const std::string& table) {
        Routes keys;
        for (const auto& row : report(family, table)) keys.insert(reportKey(row));
        return keys;
    };

    const Routes ipv6 = ipRoutes("6");
    EXPECT_EQ(reported("6", "all"), ipv6);
    // The expected keys pin the shape of ip's listing itself. An unreachable, blackhole or
    // prohibit route lists no gateway and the device "lo", hence the double space.
    for (const char* expected : {"6 fd10::/64 unicast main 9 fd00:1::2 rt0", "6 fd11::/64 blackhole main 1024  lo",
                                 "6 fd12::/64 unreachable main 1024  lo", "6 fd13::/64 prohibit main 1024  lo",
                                 "6 fd14::1/128 local local 1024  rt0",
                                 "6 fd15::/64 unicast main 4 fd00:1::2, fd00:2::2 rt0, rt2",
                                 "6 fd16::/64 unicast main 1024 fd99::1 rt0", "6 fd17::/64 unicast main 1024 fe80::1 rt2",
                                 "6 ::/0 unicast 100 1024 fe80::2 rt0"})
        EXPECT_EQ(ipv6.count(expected), 1u) << expected;
    // Both families over all tables must match the verb's "all"/"all" report.
    Routes both = ipRoutes("4");
    both.insert(ipv6.begin(), ipv6.end());
    EXPECT_EQ(reported("all", "all"), both);

    // One table of one family; a table by its number.
    Routes table100;
    // IPv6 keys naming table 100: the default and the throw route, two in all.
    for (const std::string& key : both)
        if (key.rfind("6 ", 0) == 0 && key.find(" 100 ") != std::string::npos) table100.insert(key);
    EXPECT_EQ(table100.size(), 2u);
    const nlohmann::json numbered = report("6", "100");
    Routes numberedKeys;
    for (const auto& row : numbered) numberedKeys.insert(reportKey(row));
    EXPECT_EQ(numberedKeys, table100);
    ASSERT_FALSE(numbered.empty());
    // Alongside the table text, a numbered table also comes out as a numeric "table_id".
    EXPECT_TRUE(numbered[0].at("table_id").is_number());
    EXPECT_TRUE(numbered[0].at("prefix_length").is_number());

    // Words the verb does not know are refused before anything is read.
    for (const auto& [family, table] : {std::pair{"5", "main"}, std::pair{"6", "nosuch"}, std::pair{"4", "0"}}) {
        report::Document document;
        std::string error;
        EXPECT_EQ(verb->run({{}, {{"--family", family}, {"--table", table}}}, document, error), report::kExitUsage)
            << family << " " << table;
        EXPECT_FALSE(error.empty());
    }
    for (const auto& [add, remove] : routes) testsupport::Ip(remove);
}

// Rules added with `ip rule` read back as it writes them.
TEST_F(RoutesNetnsTest, PolicyRulesOfBothFamiliesAreRead) {
    // An IPv4 rule with a source and an input link, and an IPv6 rule with a destination, mark/mask
    // and prohibit action.
    testsupport::Ip("rule add from 10.9.0.0/16 iif rt0 lookup 100 pref 1000");
    testsupport::Ip("-6 rule add to fd00::/8 fwmark 0x10/0xff prohibit pref 1001");
    std::vector<platform::RoutingRule> rules;
    ASSERT_EQ(m_engine->ReadRules(rules), 0u);
    std::set<std::string> texts;
    for (const auto& rule : rules) {
        const auto row = RuleRowTexts(rule, m_engine->TableNames());
        texts.insert(row[kRuleColPriority] + " " + row[kRuleColSelector] + " " + row[kRuleColAction]);
    }
    EXPECT_EQ(texts.count("1000 from 10.9.0.0/16 iif rt0 lookup 100"), 1u);
    // A rule without a source reads as "from all", as ip writes it.
    EXPECT_EQ(texts.count("1001 from all to fd00::/8 fwmark 0x10/0xff prohibit"), 1u);
    EXPECT_EQ(texts.count("32766 from all lookup main"), 1u);
    // As many as `ip rule` and `ip -6 rule` list together.
    size_t listed = 0;
    for (const char* family : {"-4", "-6"})
        listed += nlohmann::json::parse(testsupport::RunCommand({"ip", family, "-j", "rule"}).output).size();
    // The count covers every rule of both families, including those present before the test.
    EXPECT_EQ(rules.size(), listed);
    testsupport::Ip("rule del pref 1000");
    testsupport::Ip("-6 rule del pref 1001");
}

}  // namespace

namespace {

// A route of `ip -j -6 route` as "destination/prefix kind metric gateway@dev".
Routes Ipv6Routes() {
    // Reads only "gateway" and "dev", so a key has at most one hop. A missing gateway gives an
    // empty text before "@".
    const auto result = testsupport::RunCommand({"ip", "-6", "-j", "route", "show", "table", "main"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Routes routes;
    for (const auto& route : nlohmann::json::parse(result.output)) {
        std::string destination = route.at("dst");
        // "default" becomes ::/0 and a prefix-less destination gets /128.
        if (destination == "default") destination = "::/0";
        if (destination.find('/') == std::string::npos) destination += "/128";
        routes.insert(destination + " " + route.value("type", "unicast") + " " + std::to_string(route.value("metric", 0)) +
                      " " + route.value("gateway", "") + "@" + route.value("dev", ""));
    }
    return routes;
}

}  // namespace

// IPv6 routes through the engine: added, changed (exactly the route given,
// beside one of the same destination) and deleted, as `ip -6` sees them.
TEST_F(RoutesNetnsTest, Ipv6AddChangeAndDeleteAgreeWithIp) {
    testsupport::Ip("-6 route add fd20::/64 via fd00:1::3 metric 300");
    // The engine now lists IPv6 routes of the main table, so GetRows below holds those.
    m_engine->SetView({AF_INET6, RT_TABLE_MAIN});
    ASSERT_EQ(m_engine->Refresh(), 0u);
    // The best-interface lookup here always returns 0, so rows with no link named rely on what
    // BuildRouteRow finds from the engine's addresses.
    const auto build = [this](CRouteFields fields) {
        CRouteRow row;
        int lookup = 0;
        EXPECT_EQ(BuildRouteRow(fields, RouteUse::Set, m_engine->Addresses(), [](uint32_t, uint32_t&) { return 0; }, row,
                                lookup),
                  RouteFormError::None);
        return row;
    };
    // Finds the row by destination text, metric and first hop's gateway. The fd20:: route with
    // metric 300 never matches the gateways asked for.
    const auto listed = [this](const char* gateway, uint32_t metric) {
        EXPECT_EQ(m_engine->Refresh(), 0u);
        for (const CRouteRow& row : m_engine->GetRows())
            if (row.kernel.Destination().Text() == "fd20::" && row.kernel.metric == metric &&
                row.kernel.nextHops.front().gateway.Text() == gateway)
                return row;
        ADD_FAILURE() << "no route via " << gateway;
        return CRouteRow{};
    };
    // A link-local gateway needs its link named (rt2).
    ASSERT_EQ(m_engine->Add(build({"fd20::", "64", "fe80::7", 5, false, "rt2"})), 0u);
    EXPECT_EQ(Ipv6Routes().count("fd20::/64 unicast 5 fe80::7@rt2"), 1u);
    const CRouteRow added = listed("fe80::7", 5);
    // The new gateway names no link. It lies on rt2's network fd00:2::/64, and ip lists the
    // changed route on rt2. The metric-300 route to the same destination is untouched.
    ASSERT_EQ(m_engine->Change(added, ChangedRoute(added, build({"fd20::", "64", "fd00:2::9", 6, false, ""}))), 0u);
    Routes routes = Ipv6Routes();
    EXPECT_EQ(routes.count("fd20::/64 unicast 5 fe80::7@rt2"), 0u);
    EXPECT_EQ(routes.count("fd20::/64 unicast 6 fd00:2::9@rt2"), 1u);
    EXPECT_EQ(routes.count("fd20::/64 unicast 300 fd00:1::3@rt0"), 1u);
    ASSERT_EQ(m_engine->Delete(listed("fd00:2::9", 6)), 0u);
    routes = Ipv6Routes();
    EXPECT_EQ(routes.count("fd20::/64 unicast 6 fd00:2::9@rt2"), 0u);
    EXPECT_EQ(routes.count("fd20::/64 unicast 300 fd00:1::3@rt0"), 1u);
    // Removes the remaining metric-300 route added at the start.
    testsupport::Ip("-6 route del fd20::/64");
}

// A file of both families: IPv4 lines first, then the IPv6 section.
TEST_F(RoutesNetnsTest, RestoreRoutesBringsBackBothFamilies) {
    const std::string program = std::string(std::getenv("LARKSPUR_PROGRAM_DIR")) + "/larkspur";
    const auto restore = [&] {
        return testsupport::RunCommand(
            {"timeout", "60", "env", "LARKSPUR_DATA_DIR=" + m_dir.Path(), program, "--restore-routes"});
    };
    // IPv6 lines follow "[IPv6]" as "prefix,gateway,link,metric", with an optional kind. "::" with
    // an empty link gives a blackhole on lo. An empty link with gateway fd00:2::5 lands on rt2.
    m_dir.Write("PersistentRoutes",
                "10.46.0.0,255.255.0.0,10.1.0.2,4\n[IPv6]\nfd41::/64,fe80::2,rt0,7\nfd42::/64,::,,1024,blackhole\n"
                "fd43::/64,fd00:2::5,,9\nfd44::/64,fe80::2,nosuch,1\nfd45::1/64,::,rt0,1\n");
    const auto result = restore();
    // Exit 1 because two lines were refused, while the other four were restored.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "10.46.0.0,255.255.0.0,10.1.0.2,4: restored\n"
                             "fd41::/64,fe80::2,rt0,7: restored\n"
                             "fd42::/64,::,,1024,blackhole: restored\n"
                             "fd43::/64,fd00:2::5,,9: restored\n"
                             "fd44::/64,fe80::2,nosuch,1: refused: no link is named \"nosuch\"\n"
                             "fd45::1/64,::,rt0,1: refused: not a route line\n");
    const Routes routes = Ipv6Routes();
    for (const char* key : {"fd41::/64 unicast 7 fe80::2@rt0", "fd42::/64 blackhole 1024 @lo", "fd43::/64 unicast 9 fd00:2::5@rt2"})
        EXPECT_EQ(routes.count(key), 1u) << key;
    EXPECT_EQ(IpRoutes().count("10.46.0.0/16 unicast 4 10.1.0.2@rt0"), 1u);
    // All there as written: a second run finds them and exits 0.
    m_dir.Write("PersistentRoutes", "[IPv6]\nfd41::/64,fe80::2,rt0,7\nfd42::/64,::,,1024,blackhole\nfd43::/64,fd00:2::5,,9\n");
    const auto second = restore();
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output, "fd41::/64,fe80::2,rt0,7: already present\nfd42::/64,::,,1024,blackhole: already present\n"
                             "fd43::/64,fd00:2::5,,9: already present\n");
    // The blackhole delete names its kind, as the add did.
    for (const char* words : {"-6 route del fd41::/64", "-6 route del blackhole fd42::/64", "-6 route del fd43::/64"})
        testsupport::Ip(words);
}
