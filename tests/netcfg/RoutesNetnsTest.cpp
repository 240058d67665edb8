// The routing engine on the real kernel inside the private namespace, with a
// veth link: add, change (also one whose new gateway no link reaches), delete
// and the persistent round trip, each compared with `ip -4 route`; the
// watcher woken by `ip route add`; `larkspur --restore-routes` re-adding the
// saved routes; the `routes` report verb against `ip -4 -j route`.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "app/report/CommandReport.h"
#include "netcfg/QuillRoute.h"
#include "netcfg/RouteForm.h"
#include "netcfg/RouteReport.h"
#include "netcfg/RouteText.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

using Routes = std::set<std::string>;

// "destination/prefix gateway metric" per route ("-" without a gateway).
std::string Key(const std::string& destination, const std::string& gateway, uint64_t metric) {
    return destination + " " + (gateway.empty() ? "-" : gateway) + " " + std::to_string(metric);
}

// The routes of `ip -4 -j route show table main`, each with its destination
// written "address/prefix".
std::vector<std::pair<std::string, nlohmann::json>> IpJsonRoutes() {
    const auto result = testsupport::RunCommand({"ip", "-4", "-j", "route", "show", "table", "main"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::pair<std::string, nlohmann::json>> routes;
    for (const auto& route : nlohmann::json::parse(result.output)) {
        std::string destination = route.at("dst");
        if (destination == "default") destination = "0.0.0.0/0";
        if (destination.find('/') == std::string::npos) destination += "/32";
        routes.emplace_back(destination, route);
    }
    return routes;
}

Routes IpRoutes() {
    Routes routes;
    for (const auto& [destination, route] : IpJsonRoutes())
        routes.insert(Key(destination, route.value("gateway", ""), route.value("metric", 0)));
    return routes;
}

Routes EngineRoutes(CQuillRoute& engine) {
    EXPECT_EQ(engine.Refresh(), 0u);
    Routes routes;
    for (const CRouteRow& row : engine.GetRows()) {
        const std::string gateway = row.kernel.gateway ? Ipv4Text(row.kernel.gateway) : "";
        routes.insert(Key(Ipv4Text(row.destination) + "/" + std::to_string(MaskToPrefix(row.mask)), gateway,
                          row.metric1));
    }
    return routes;
}

class RoutesNetnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        if (!m_linked) {
            testsupport::AddVethPair("rt0", "10.1.0.1/24", "rt1", "");
            m_linked = true;
        }
        m_engine = std::make_unique<CQuillRoute>(nullptr, std::make_unique<CPersistentRoutes>(File()));
        ASSERT_EQ(m_engine->Refresh(), 0u);
    }
    std::string File() const { return m_dir.File("PersistentRoutes"); }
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

    static inline bool m_linked = false;
    testsupport::TempDir m_dir;
    std::unique_ptr<CQuillRoute> m_engine;
};

TEST_F(RoutesNetnsTest, AddChangeAndDeleteAgreeWithIp) {
    ASSERT_EQ(m_engine->Add(Build("10.20.0.0", "255.255.0.0", "10.1.0.2", 5, true)), 0u);
    Routes ours = EngineRoutes(*m_engine);
    EXPECT_EQ(ours, IpRoutes());
    EXPECT_EQ(ours.count("10.20.0.0/16 10.1.0.2 5"), 1u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.20.0.0,255.255.0.0,10.1.0.2,5\n");

    ASSERT_EQ(m_engine->Change(Build("10.20.0.0", "255.255.0.0", "10.1.0.3", 6, true)), 0u);
    ours = EngineRoutes(*m_engine);
    EXPECT_EQ(ours, IpRoutes());
    EXPECT_EQ(ours.count("10.20.0.0/16 10.1.0.2 5"), 0u);
    EXPECT_EQ(ours.count("10.20.0.0/16 10.1.0.3 6"), 1u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.20.0.0,255.255.0.0,10.1.0.3,6\n");

    // A change whose new gateway no link reaches: the old route is back.
    const Routes before = IpRoutes();
    CRouteRow unreachable = Build("10.20.0.0", "255.255.0.0", "10.1.0.4", 7, true);
    unreachable.kernel.gateway = inet_addr("172.31.0.1");
    unreachable.kernel.interfaceIndex = 0;
    EXPECT_NE(m_engine->Change(unreachable), 0u);
    EXPECT_EQ(IpRoutes(), before);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "10.20.0.0,255.255.0.0,10.1.0.3,6\n");

    ASSERT_EQ(m_engine->Refresh(), 0u);
    CRouteRow changed;
    for (const CRouteRow& row : m_engine->GetRows())
        if (row.destination == inet_addr("10.20.0.0")) changed = row;
    EXPECT_TRUE(changed.persistent);
    ASSERT_EQ(m_engine->Delete(changed), 0u);
    ours = EngineRoutes(*m_engine);
    EXPECT_EQ(ours, IpRoutes());
    EXPECT_EQ(ours.count("10.20.0.0/16 10.1.0.3 6"), 0u);
    EXPECT_EQ(m_dir.Read("PersistentRoutes"), "");
    EXPECT_EQ(m_engine->Delete(changed), uint32_t(ESRCH));
}

TEST_F(RoutesNetnsTest, DirectRouteThroughOurOwnAddress) {
    ASSERT_EQ(m_engine->Add(Build("10.21.0.0", "255.255.0.0", "10.1.0.1", 3, false)), 0u);
    const Routes ours = EngineRoutes(*m_engine);
    EXPECT_EQ(ours, IpRoutes());
    EXPECT_EQ(ours.count("10.21.0.0/16 - 3"), 1u);
    for (const CRouteRow& row : m_engine->GetRows()) {
        if (row.destination != inet_addr("10.21.0.0")) continue;
        EXPECT_EQ(row.type, kRouteTypeDirect);
        EXPECT_EQ(row.nextHop, inet_addr("10.1.0.1"));
        ASSERT_EQ(m_engine->Delete(row), 0u);
    }
    EXPECT_EQ(IpRoutes().count("10.21.0.0/16 - 3"), 0u);
}

class Fired : public IRouteListener {
public:
    void OnRouteTableChanged() override {
        std::lock_guard lock(mutex);
        ++changes;
        wake.notify_all();
    }
    void OnRouteError(const CQuillException& error) override {
        std::lock_guard lock(mutex);
        errors = error.GetCode() ? error.GetCode() : 1;
        wake.notify_all();
    }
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
    for (int metric = 1; !fired && std::chrono::steady_clock::now() < deadline; ++metric) {
        testsupport::Ip("route replace 10.30.0.0/16 via 10.1.0.2 metric 1");
        fired = listener.WaitForChange(std::chrono::milliseconds(200));
        testsupport::Ip("route del 10.30.0.0/16");
    }
    m_engine->StopWatcher();
    EXPECT_TRUE(fired);
    EXPECT_EQ(listener.errors, 0u);
}

TEST_F(RoutesNetnsTest, RestoreRoutesReaddsTheSavedRoutes) {
    m_dir.Write("PersistentRoutes",
                "10.40.0.0,255.255.0.0,10.1.0.2,4\ngarbage\n10.41.1.0,255.255.255.0,10.1.0.1,0\n");
    const std::string program = std::string(std::getenv("LARKSPUR_PROGRAM_DIR")) + "/larkspur";
    const auto result = testsupport::RunCommand(
        {"timeout", "60", "env", "LARKSPUR_DATA_DIR=" + m_dir.Path(), program, "--restore-routes"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Routes routes = IpRoutes();
    EXPECT_EQ(routes.count("10.40.0.0/16 10.1.0.2 4"), 1u);
    EXPECT_EQ(routes.count("10.41.1.0/24 - 1"), 1u);
    // A second run finds them there: still a success, nothing doubled.
    EXPECT_EQ(testsupport::RunCommand({"timeout", "60", "env", "LARKSPUR_DATA_DIR=" + m_dir.Path(), program, "--restore-routes"})
                  .exitCode,
              0);
    EXPECT_EQ(IpRoutes(), routes);
    // A file others may write decides nothing.
    testsupport::Ip("route del 10.40.0.0/16");
    ASSERT_EQ(testsupport::RunCommand({"chmod", "666", File()}).exitCode, 0);
    const auto refused =
        testsupport::RunCommand({"timeout", "60", "env", "LARKSPUR_DATA_DIR=" + m_dir.Path(), program, "--restore-routes"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(IpRoutes().count("10.40.0.0/16 10.1.0.2 4"), 0u);
    testsupport::Ip("route del 10.41.1.0/24");
}

TEST_F(RoutesNetnsTest, ReportVerbAgreesWithIpJson) {
    testsupport::Ip("route add 10.50.0.0/16 via 10.1.0.2 metric 9");
    testsupport::Ip("route add blackhole 10.51.0.0/16");
    RegisterRoutesReportVerbs();
    const report::Verb* verb = report::FindVerb("routes");
    ASSERT_TRUE(verb);
    report::Document document;
    std::string error;
    ASSERT_EQ(verb->run({}, document, error), report::kExitOk) << error;
    ASSERT_EQ(document.sections.size(), 1u);
    const report::Table& table = document.sections[0].table;
    Routes reported;
    for (const auto& row : table.rows) {
        uint32_t mask = 0;
        ASSERT_TRUE(ParseIpv4(row[2], mask));
        reported.insert(row[1] + "/" + std::to_string(MaskToPrefix(mask)) + " " + row[3] + " " + row[5]);
    }
    // ip names no next hop for a direct route; the report gives its source address.
    Routes expected;
    for (const auto& [destination, route] : IpJsonRoutes()) {
        const std::string hop = route.value("gateway", route.value("prefsrc", "0.0.0.0"));
        expected.insert(destination + " " + hop + " " + std::to_string(route.value("metric", 0)));
    }
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(reported.count("10.50.0.0/16 10.1.0.2 9"), 1u);
    testsupport::Ip("route del 10.50.0.0/16");
    testsupport::Ip("route del blackhole 10.51.0.0/16");
}

}  // namespace
