/*
 * Sets up three network namespaces, each with a Python listener, and checks that they are ready by
 * reading their socket tables. The constructor first makes two named namespaces with `ip netns`,
 * each running a listener that also connects to itself. It then makes an unnamed one through
 * `unshare --net`, where the listener only listens. The destructor stops every process and deletes
 * the named namespaces. WaitReady polls Listens for each member in turn under one shared deadline.
 * Listens first checks that the namespace path still has the recorded inode, then reads its TCP4
 * rows.
 */
#include "tests/netstat/NamespaceListeners.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/netns/NamespaceSockets.h"
#include "support/Netns.h"
#include "support/Process.h"

namespace testsupport {
namespace {

// argv: port, "pair" or "alone". Listens on every address of the namespace
// (its loopback may be down), connects to itself with "pair".
constexpr const char* kListener =
    "import socket, sys, time\n"
    "s = socket.socket()\n"
    "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
    "s.bind(('0.0.0.0', int(sys.argv[1])))\n"
    "s.listen(8)\n"
    "if sys.argv[2] == 'pair':\n"
    "    c = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
    "    a, _ = s.accept()\n"
    "time.sleep(600)\n";

uint32_t InodeOf(const std::string& path) {
    struct stat info {};
    // Returns 0 when stat fails, so a path that is gone never matches a recorded inode; st_ino is
    // narrowed to 32 bits.
    return stat(path.c_str(), &info) == 0 ? static_cast<uint32_t>(info.st_ino) : 0;
}

bool Listens(const NamespaceListener& member) {
    // The unnamed namespace is reached through its process's /proc entry, a named one through its
    // entry under /run/netns.
    const std::string path = member.name.empty() ? "/proc/" + std::to_string(member.pid) + "/ns/net"
                                                 : "/run/netns/" + member.name;
    if (InodeOf(path) != member.inode) return false;
    platform::SocketSnapshot snapshot;
    if (platform::ReadNamespaceSockets(path, false, snapshot) != 0) return false;
    bool listening = false, connected = false;
    for (const platform::SocketRow& row : snapshot.tables[platform::kTcp4].rows) {
        if (row.pid != member.pid) continue;
        // Ports in rows are in network order, hence ntohs. Only rows owned by the member's pid
        // count, so a self-connection shows as a listener plus an established client whose remote
        // port is the listening port.
        listening |= row.state == platform::kTcpListen && ntohs(row.localPort) == member.port;
        connected |= row.state == platform::kTcpEstablished && ntohs(row.remotePort) == member.port;
    }
    // For the "alone" listener, connected is false, so an established row to its port would keep
    // it from counting as ready.
    return listening && connected == member.connected;
}

}  // namespace

NamespaceListeners::NamespaceListeners(const std::string& prefix, uint16_t firstPort) {
    const uint32_t own = InodeOf("/proc/self/ns/net");
    for (int named = 0; named < 2; ++named) {
        NamespaceListener member;
        member.name = prefix + (named ? "-b" : "-a");
        member.port = static_cast<uint16_t>(firstPort + named);
        member.connected = true;
        Ip("netns add " + member.name);
        Ip("-n " + member.name + " link set lo up");
        member.inode = InodeOf("/run/netns/" + member.name);
        // `ip netns exec` enters the namespace and runs the program in its own process.
        member.pid = StartProcess({"ip", "netns", "exec", member.name, "/usr/bin/python3", "-c", kListener,
                                   std::to_string(member.port), "pair"});
        m_members.push_back(member);
    }
    NamespaceListener loner;
    loner.port = static_cast<uint16_t>(firstPort + 2);
    loner.pid = StartProcess({"unshare", "--net", "/usr/bin/python3", "-c", kListener, std::to_string(loner.port), "alone"});
    // The namespace is known once unshare has made it (its inode is no longer ours).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string lonerPath = "/proc/" + std::to_string(loner.pid) + "/ns/net";
    // Until unshare has made the new namespace, the child's ns link still shows this process's
    // inode. On timeout, loner.inode is left equal to own.
    while ((loner.inode = InodeOf(lonerPath)) == own && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_members.push_back(loner);
}

NamespaceListeners::~NamespaceListeners() {
    for (const NamespaceListener& member : m_members) {
        StopProcess(member.pid);
        if (!member.name.empty()) Ip("netns del " + member.name);
    }
}

bool NamespaceListeners::WaitReady() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (const NamespaceListener& member : m_members) {
        while (!Listens(member)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

}  // namespace testsupport
