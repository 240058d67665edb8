// The connection table over other network namespaces on the real kernel,
// inside the harness: two named namespaces and an unnamed one, each with a
// listening process. Every selection shows exactly its namespace's sockets
// with the processes that hold them, while this system's records stay read
// for the monitor; "all" shows every one with its label; Close resets a
// connection of another namespace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "netstat/NamespaceLabel.h"
#include "netstat/QuillConnectTable.h"
#include "platform/netns/NamespaceSocketTable.h"
#include "support/Netns.h"
#include "tests/netstat/NamespaceListeners.h"

namespace {

using platform::NamespaceSelection;
using testsupport::NamespaceListener;

// "LISTEN 47301 pid" and "ESTABLISHED 47301>x pid", "ESTABLISHED x>47301 pid":
// what the namespace's process holds, whatever the ephemeral port.
std::string Describe(const CConnection& record, uint16_t port) {
    const uint16_t local = ntohs(record.localPort), remote = ntohs(record.remotePort);
    std::string text = CQuillConnectTable::GetStateName(record.state);
    if (record.state == kStateListen) text += " " + std::to_string(local);
    else text += local == port ? " " + std::to_string(port) + ">x" : " x>" + std::to_string(remote);
    return text + " " + std::to_string(record.pid);
}

std::multiset<std::string> Expected(const NamespaceListener& member) {
    const std::string pid = " " + std::to_string(member.pid), port = std::to_string(member.port);
    std::multiset<std::string> expected{"LISTEN " + port + pid};
    if (member.connected) {
        expected.insert("ESTABLISHED " + port + ">x" + pid);
        expected.insert("ESTABLISHED x>" + port + pid);
    }
    return expected;
}

std::multiset<std::string> Shown(const CQuillConnectTable& table, const NamespaceListener& member) {
    std::multiset<std::string> shown;
    for (const CConnection& record : table.GetTcpList())
        if (record.netns == member.inode && record.status != kStatusClosed) shown.insert(Describe(record, member.port));
    return shown;
}

class NamespaceTableNetns : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        ASSERT_TRUE(listeners.WaitReady());
        table.SetShowUdp(false);
    }

    testsupport::NamespaceListeners listeners{"nssel-t", 47301};
    CQuillConnectTable table{std::make_unique<platform::NamespaceSocketTable>(platform::CreateSocketTable())};
};

TEST_F(NamespaceTableNetns, EachSelectionShowsExactlyItsSocketsWithTheirProcesses) {
    // A socket of this system's own, which the monitor must keep seeing.
    const int own = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(own, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(own, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(listen(own, 1), 0);
    table.Refresh();
    std::set<int32_t> ownRecords;
    for (const CConnection& record : table.GetTcpList()) {
        EXPECT_EQ(record.netns, 0u);
        for (const NamespaceListener& member : listeners.Members()) EXPECT_NE(ntohs(record.localPort), member.port);
        ownRecords.insert(record.id);
    }
    ASSERT_FALSE(ownRecords.empty());
    for (const NamespaceListener& member : listeners.Members()) {
        SCOPED_TRACE(member.name.empty() ? "unnamed" : member.name);
        ASSERT_EQ(table.SelectNamespaces({NamespaceSelection::kOne, member.inode}), 0);
        table.Refresh();
        EXPECT_EQ(table.CountInView().first, Expected(member).size());  // nothing of another namespace
        EXPECT_EQ(Shown(table, member), Expected(member));
        // The same records of this system all along: never dropped and added again.
        std::set<int32_t> kept;
        for (const CConnection& record : table.GetTcpList())
            if (record.netns == 0) kept.insert(record.id);
        EXPECT_TRUE(std::includes(kept.begin(), kept.end(), ownRecords.begin(), ownRecords.end()));
    }
    close(own);

    ASSERT_EQ(table.SelectNamespaces({NamespaceSelection::kAll, 0}), 0);
    table.Refresh();
    CNamespaceLabels labels("This system");
    labels.Update(platform::ListNetNamespaces());
    for (const NamespaceListener& member : listeners.Members()) {
        EXPECT_EQ(Shown(table, member), Expected(member));
        EXPECT_EQ(labels.Of(member.inode),
                  member.name.empty() ? "python3 (" + std::to_string(member.pid) + ")" : member.name);
    }
    EXPECT_EQ(platform::NamespaceSocketTable(platform::CreateSocketTable())
                  .SelectNamespaces({NamespaceSelection::kOne, 1}),
              ENOENT);
}

TEST_F(NamespaceTableNetns, CloseResetsAConnectionOfAnotherNamespace) {
    const NamespaceListener& member = listeners.Members()[1];
    ASSERT_EQ(table.SelectNamespaces({NamespaceSelection::kOne, member.inode}), 0);
    table.Refresh();
    const CConnection* client = nullptr;
    for (const CConnection& record : table.GetTcpList())
        if (record.state == kStateEstablished && ntohs(record.remotePort) == member.port) client = &record;
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(table.CloseConnection(*client), 0);

    // Both ends go: the client at once, the server end with the reset.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::multiset<std::string> shown;
    for (;;) {
        table.Refresh();
        shown = Shown(table, member);
        if (shown.size() <= 1 || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(shown, (std::multiset<std::string>{"LISTEN " + std::to_string(member.port) + " " +
                                                  std::to_string(member.pid)}));
}

}  // namespace
