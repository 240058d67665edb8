// The network namespace list on the real kernel, inside the harness's
// private namespace: its own, two named ones and one a process made with
// `unshare --net`.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/netns/NamespaceSockets.h"
#include "platform/netns/NetNamespaces.h"
#include "support/Netns.h"
#include "support/Process.h"

namespace {

using platform::ListNetNamespaces;
using platform::NetNamespace;

TEST(NetNamespacesNetns, OwnNamedAndProcessNamespacesAreListedOnce) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::Ip("netns add nsadd-blue");
    testsupport::Ip("netns add nsadd-green");
    struct stat own {};
    ASSERT_EQ(stat("/proc/self/ns/net", &own), 0);
    // A process alone in a fresh network namespace. It is the one unnamed namespace the list must
    // show.
    const pid_t loner = testsupport::StartProcess({"unshare", "--net", "sleep", "60"});
    ASSERT_GT(loner, 0);
    // unshare enters its namespace, then runs sleep in the same process: wait
    // for both, or the list may catch the process still named "unshare".
    const std::string nsPath = "/proc/" + std::to_string(loner) + "/ns/net";
    const std::string commPath = "/proc/" + std::to_string(loner) + "/comm";
    const auto runsSleep = [&] {
        std::ifstream comm(commPath);
        std::string name;
        return std::getline(comm, name) && name == "sleep";
    };
    struct stat lonerNs {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Busy-waits up to 10 s until the process's namespace inode differs from ours and its comm
    // reads "sleep". The ASSERT after the loop catches a timeout.
    while ((stat(nsPath.c_str(), &lonerNs) != 0 || lonerNs.st_ino == own.st_ino || !runsSleep()) &&
           std::chrono::steady_clock::now() < deadline) {}
    ASSERT_NE(lonerNs.st_ino, own.st_ino);

    const std::vector<NetNamespace> list = ListNetNamespaces();
    // At least four entries: our own, the two named ones and the process's one. list[0] must be
    // our own.
    ASSERT_GE(list.size(), 4u);
    EXPECT_TRUE(list[0].own);
    EXPECT_EQ(list[0].inode, own.st_ino);
    EXPECT_EQ(list[0].firstPid > 0, true);
    int blue = 0, green = 0, unnamed = 0;
    for (const NetNamespace& entry : list) {
        blue += entry.name == "nsadd-blue";
        green += entry.name == "nsadd-green";
        // The process's namespace is found by inode, since it has no name. Its first pid is the
        // process itself.
        if (entry.inode == lonerNs.st_ino) {
            ++unnamed;
            EXPECT_TRUE(entry.name.empty());
            EXPECT_EQ(entry.firstPid, loner);
            EXPECT_EQ(entry.processName, "sleep");
            EXPECT_FALSE(entry.cgroup.empty());
        }
    }
    EXPECT_EQ(blue, 1);
    EXPECT_EQ(green, 1);
    EXPECT_EQ(unnamed, 1);

    // A listener made in "nsadd-blue" is in its tables only, with our pid.
    testsupport::Ip("-n nsadd-blue link set lo up");
    int listener = -1;
    // setns changes only the calling thread's namespace, so the main thread stays in its own. The
    // socket keeps nsadd-blue's namespace after the thread ends.
    std::thread([&] {
        const int ns = open("/run/netns/nsadd-blue", O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
        close(ns);
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(47123);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) || listen(listener, 4)) listener = -1;
    }).join();
    ASSERT_GE(listener, 0);
    // Ports in the rows are in network order, hence htons. Only the first listening row on the
    // port decides the answer.
    auto hasListener = [](const platform::SocketSnapshot& snapshot) {
        for (const auto& row : snapshot.tables[platform::kTcp4].rows)
            if (row.localPort == htons(47123) && row.state == platform::kTcpListen) return row.pid == getpid();
        return false;
    };
    // Checks only our own namespace and nsadd-blue. The listener must show in nsadd-blue's tables
    // and not in ours.
    for (const NetNamespace& entry : list) {
        if (entry.name != "nsadd-blue" && !entry.own) continue;
        platform::SocketSnapshot snapshot;
        ASSERT_EQ(platform::ReadNamespaceSockets(platform::NamespacePath(entry), true, snapshot), 0);
        EXPECT_EQ(hasListener(snapshot), !entry.own) << entry.name;
    }
    platform::SocketSnapshot none;
    // A namespace path that does not exist gives ENOENT.
    EXPECT_EQ(platform::ReadNamespaceSockets("/run/netns/nsadd-none", true, none), ENOENT);
    close(listener);

    testsupport::StopProcess(loner);
    testsupport::Ip("netns del nsadd-blue");
    testsupport::Ip("netns del nsadd-green");
}

}  // namespace
