// A real DHCP exchange inside namespaces this test makes: dnsmasq serves
// 10.73.0.0/24 in a namespace of its own over a veth pair, dhcpcd asks for a
// lease on the other end in the test's namespace. The Adapters data (the
// `adapters` report) shows the lease the client got; Renew and Release go
// through dhcpcd's own commands. dhcpcd keeps its files in fixed folders, so
// a scratch folder is mounted over them in this private mount namespace:
// nothing of the machine's /var/lib or /run is touched.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/Language.h"
#include "app/StringIds.h"
#include "netcfg/IpConfigReport.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/QuillIfConfig.h"
#include "platform/dhcp/DhcpLeases.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kClientLink = "dq0";
constexpr const char* kServer = "10.73.0.1";

class DhcpNetnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }

    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        ASSERT_TRUE(std::filesystem::is_directory("/var/lib/dhcpcd")) << "dhcpcd-base is not installed";
        // A fresh /run hides the machine's bus and run folders from dhcpcd
        // (and from the NetworkManager look-up); /run/netns comes back in it.
        ASSERT_EQ(mount("tmpfs", "/run", "tmpfs", 0, "mode=755"), 0);
        m_runMounted = true;
        std::filesystem::create_directories("/run/netns");
        std::filesystem::create_directories(m_dir.File("leases"));
        ASSERT_EQ(mount(m_dir.File("leases").c_str(), "/var/lib/dhcpcd", nullptr, MS_BIND, nullptr), 0);
        m_leasesMounted = true;

        testsupport::AddVethPair(kClientLink, "", "dq1", "");
        testsupport::AddRouterNamespace("dhcpserver", "dq1", std::string(kServer) + "/24");
        m_dnsmasq = testsupport::StartProcess(
            {"ip", "netns", "exec", "dhcpserver", "/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
             "--port=0", "--interface=dq1", "--bind-interfaces", "--dhcp-authoritative",
             "--dhcp-range=10.73.0.50,10.73.0.60,255.255.255.0,600", "--dhcp-leasefile=" + m_dir.File("dnsmasq.leases"),
             "--pid-file=" + m_dir.File("dnsmasq.pid"), "--log-dhcp", "--log-facility=" + m_dir.File("dnsmasq.log")});
        ASSERT_GT(m_dnsmasq, 0);
        // In the foreground, without ARP probing or link-local fallback, with
        // no configuration file and no hook scripts of the machine's.
        const pid_t dhcpcd = testsupport::StartProcess({"/usr/sbin/dhcpcd", "-4", "-B", "-A", "-L", "-t", "60", "-f",
                                                        "/dev/null", "-c", "/bin/true", kClientLink});
        ASSERT_GT(dhcpcd, 0);
        // Release ends the client, and "dhcpcd -k" waits until its process
        // is gone: it is reaped at once by a thread of its own, and signalled
        // through a pidfd, which can never reach another process.
        m_dhcpcd = static_cast<int>(syscall(SYS_pidfd_open, dhcpcd, 0));
        ASSERT_GE(m_dhcpcd, 0);
        m_reaper = std::thread([dhcpcd] {
            int status = 0;
            waitpid(dhcpcd, &status, 0);
        });
    }

    void TearDown() override {
        if (m_dhcpcd >= 0) {
            syscall(SYS_pidfd_send_signal, m_dhcpcd, SIGTERM, nullptr, 0);
            m_reaper.join();
            close(m_dhcpcd);
        }
        testsupport::StopProcess(m_dnsmasq);
        if (m_leasesMounted) umount("/var/lib/dhcpcd");
        if (m_runMounted) umount2("/run", MNT_DETACH);
    }

    // The client link's row and its current lease, as the Adapters tab reads them.
    platform::DhcpLease CurrentLeaseOfClient(CIfRow& row) {
        CQuillIfConfig table;
        if (table.Refresh() != 0) return {};
        for (const CIfRow& candidate : table.GetRows())
            if (candidate.link.name == kClientLink) row = candidate;
        return CurrentLease(*m_clients, row);
    }

    // Polls until `done` holds, for at most a minute.
    static bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            poll(nullptr, 0, 100);
        }
        return true;
    }

    std::string ServerLog() const { return m_dir.Read("dnsmasq.log"); }
    // How often the server's log holds that text.
    size_t ServerLogCount(const std::string& text) const {
        const std::string log = ServerLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    testsupport::TempDir m_dir;
    bool m_runMounted = false;
    bool m_leasesMounted = false;
    pid_t m_dnsmasq = -1;
    int m_dhcpcd = -1;  // pidfd
    std::thread m_reaper;
    std::unique_ptr<platform::IDhcpClients> m_clients = platform::CreateDhcpClients();
};

TEST_F(DhcpNetnsTest, AdapterShowsTheLeaseTheClientGotAndGivesItBack) {
    CIfRow row;
    platform::DhcpLease lease;
    ASSERT_TRUE(WaitUntil([&] { return (lease = CurrentLeaseOfClient(row)).client != platform::DhcpClientKind::kNone; }))
        << "no lease; server log:\n" << ServerLog();
    EXPECT_EQ(lease.client, platform::DhcpClientKind::kDhcpcd);
    EXPECT_EQ(lease.server, kServer);
    EXPECT_EQ(lease.address.rfind("10.73.0.", 0), 0u) << lease.address;
    EXPECT_EQ(lease.expires - lease.obtained, 600);
    const std::string acked = "DHCPACK(dq1) " + lease.address;
    EXPECT_EQ(ServerLogCount(acked), 1u) << ServerLog();

    // The `adapters` report, as the Adapters tab, shows it.
    RegisterAdaptersReportVerbs();
    report::Arguments args;
    args.options["--interface"] = kClientLink;
    report::Document document;
    std::string error;
    ASSERT_EQ(report::FindVerb("adapters")->run(args, document, error), report::kExitOk) << error;
    std::map<std::string, std::string> values;
    for (const auto& cells : document.sections.at(0).table.rows) values[cells.at(1)] = cells.at(2);
    EXPECT_EQ(values[GetString(IDS_ROW_DHCP_CLIENT)], "dhcpcd");
    EXPECT_EQ(values[GetString(IDS_ROW_DHCP_SERVER)], kServer);
    EXPECT_EQ(values[GetString(IDS_ROW_LEASE_EXPIRES)], LeaseTimeText(lease.expires));
    EXPECT_EQ(document.sections.at(1).table.rows.at(0).at(1), lease.address);

    // The renewed lease is written again. dhcpcd loses a release that
    // arrives while it still takes in the renewed lease, so the release waits.
    const std::string leaseFile = "/var/lib/dhcpcd/" + std::string(kClientLink) + ".lease";
    const auto written = std::filesystem::last_write_time(leaseFile);
    std::string output;
    // The command returns before the renewed lease is written; the watch,
    // started before it, wakes when it is.
    const auto watch = m_clients->WatchLease(lease.client, row.link.index, kClientLink);
    ASSERT_TRUE(watch);
    EXPECT_EQ(m_clients->Renew(lease, kClientLink, output), 0) << output;
    ASSERT_TRUE(WaitUntil([&] { return ServerLogCount(acked) == 2; })) << ServerLog();
    EXPECT_EQ(watch->Wait(60000), 0);
    EXPECT_NE(std::filesystem::last_write_time(leaseFile), written);

    EXPECT_EQ(m_clients->Release(lease, kClientLink, output), 0) << output;
    ASSERT_TRUE(WaitUntil([&] { return CurrentLeaseOfClient(row).client == platform::DhcpClientKind::kNone; }));
    // This dhcpcd managed only the link and ended with the release: nothing
    // is left that a renew could reach.
    EXPECT_FALSE(m_clients->Manages(platform::DhcpClientKind::kDhcpcd, row.link.index, kClientLink));
    EXPECT_EQ(CurrentLease(*m_clients, row, platform::DhcpClientKind::kDhcpcd).client, platform::DhcpClientKind::kNone);
    EXPECT_TRUE(WaitUntil([&] { return ServerLogCount("DHCPRELEASE(dq1) " + lease.address) == 1; })) << ServerLog();
}

}  // namespace
