// Which process is the resolver: the one listening on port 53 of a
// resolv.conf nameserver address in this namespace, on a fake /proc and a
// fake socket table; and the privileged signal that accepts only that one.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/dnscache/ResolverCache.h"
#include "platform/dnscache/ResolverProcess.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

using platform::SocketRow;
using platform::SocketTableKind;

// The default netns of 0 places a row in this namespace, and a nonzero value such as 4026532001
// puts it in another one. The default state is a listener.
struct FakeRow {
    SocketTableKind kind;
    const char* address;
    uint16_t port;
    int32_t pid;  // -1: the owner cannot be seen
    uint32_t inode;
    uint32_t netns = 0;
    uint8_t state = platform::kTcpListen;
};

// All rows are turned into one snapshot up front. Read ignores its flag and copies that snapshot,
// and CloseTcp always refuses with EOPNOTSUPP.
class FakeSocketTable : public platform::ISocketTable {
public:
    explicit FakeSocketTable(const std::vector<FakeRow>& rows) {
        for (const FakeRow& fake : rows) {
            SocketRow row{};
            row.ipv6 = fake.kind == platform::kTcp6 || fake.kind == platform::kUdp6;
            // inet_pton writes 4 or 16 bytes into local, depending on the family chosen from the
            // kind.
            inet_pton(row.ipv6 ? AF_INET6 : AF_INET, fake.address, row.local);
            // The port is stored in network order, as the /proc parser stores it.
            row.localPort = htons(fake.port);
            row.pid = fake.pid;
            row.inode = fake.inode;
            row.netns = fake.netns;
            row.state = fake.state;
            m_snapshot.tables[fake.kind].rows.push_back(row);
        }
    }
    bool PidAvailable() const override { return true; }
    void Read(bool, platform::SocketSnapshot& snapshot) override { snapshot = m_snapshot; }
    int CloseTcp(const SocketRow&) override { return EOPNOTSUPP; }

private:
    platform::SocketSnapshot m_snapshot;
};

// uid feeds the four Uid fields of the status file. udpInode is the inode of the one row written
// to this process's net/udp.
struct FakeProcess {
    pid_t pid;
    const char* comm;
    uid_t uid = 0;
    bool fdsReadable = false;  // this process may read its descriptors
    uint32_t udpInode = 0;     // a socket its network namespace holds
};

// A /proc with the processes given: comm, status, fd/ when readable, net/udp.
class FakeProc {
public:
    // The pid folders sit under a private proc folder next to resolv.conf, and Lookup hands both
    // paths to the code under test.
    FakeProc(const std::string& resolvConf, const std::vector<FakeProcess>& processes) {
        m_dir.Write("resolv.conf", resolvConf);
        std::filesystem::create_directory(m_dir.File("proc"));
        for (const FakeProcess& process : processes) {
            const std::string folder = "proc/" + std::to_string(process.pid);
            std::filesystem::create_directories(m_dir.File(folder + "/net"));
            m_dir.Write(folder + "/comm", std::string(process.comm) + "\n");
            const std::string uid = std::to_string(process.uid);
            // The real, effective, saved and filesystem uid all get the same value.
            m_dir.Write(folder + "/status", "Name:\t" + std::string(process.comm) + "\nUid:\t" + uid + "\t" + uid +
                                                "\t" + uid + "\t" + uid + "\n");
            // A readable but empty fd folder shows that the process holds no socket descriptors at
            // all.
            if (process.fdsReadable) std::filesystem::create_directory(m_dir.File(folder + "/fd"));
            m_dir.Write(folder + "/net/udp",
                        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                        "   0: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 " +
                            std::to_string(process.udpInode) + " 2 0000000000000000 0\n");
        }
    }
    // The lookup keeps a pointer to the table, so the table must outlive every use of the result.
    platform::ResolverLookup Lookup(platform::ISocketTable& table) const {
        return {m_dir.File("resolv.conf"), m_dir.File("proc"), &table};
    }

private:
    testsupport::TempDir m_dir;
};

// Each case gives resolv.conf, socket rows and processes, and then whether a listener is found and
// which pid, program and seen flag are expected.
TEST(ResolverProcess, IsTheListenerOnAResolvConfAddressOfThisNamespace) {
    const std::string local = "nameserver 127.0.0.1\n";
    const struct {
        const char* name;
        std::string resolvConf;
        std::vector<FakeRow> rows;
        std::vector<FakeProcess> processes;
        bool found;
        pid_t pid;
        const char* program;
        bool seen;
    } cases[] = {
        {"a resolver on the resolv.conf address", local, {{platform::kUdp4, "127.0.0.1", 53, 100, 7}},
         {{100, "dnsmasq"}}, true, 100, "dnsmasq", true},
        {"its TCP listener alone", local, {{platform::kTcp4, "127.0.0.1", 53, 100, 7}},
         {{100, "unbound"}}, true, 100, "unbound", true},
        {"a wildcard listener", local, {{platform::kUdp6, "::", 53, 100, 7}}, {{100, "dnsmasq"}}, true, 100,
         "dnsmasq", true},
        {"the systemd-resolved stub", "nameserver 127.0.0.53\n", {{platform::kUdp4, "127.0.0.53", 53, 300, 7}},
         {{300, "systemd-resolve"}}, true, 300, "systemd-resolve", true},
        {"the first nameserver with a listener", "nameserver 192.0.2.1\nnameserver 127.0.0.1\n",
         {{platform::kUdp4, "127.0.0.1", 53, 100, 7}}, {{100, "dnsmasq"}}, true, 100, "dnsmasq", true},
        {"a dnsmasq in another namespace", local, {{platform::kUdp4, "127.0.0.1", 53, 100, 7, 4026532001u}},
         {{100, "dnsmasq"}, {101, "dnsmasq"}}, false, 0, "", false},
        {"a DHCP-only dnsmasq", local, {{platform::kUdp4, "0.0.0.0", 67, 100, 7}}, {{100, "dnsmasq"}}, false, 0,
         "", false},
        {"a resolver on another address", local, {{platform::kUdp4, "127.0.0.2", 53, 100, 7}},
         {{100, "dnsmasq"}}, false, 0, "", false},
        {"a connection from port 53 is no listener", local,
         {{platform::kTcp4, "127.0.0.1", 53, 100, 7, 0, platform::kTcpEstablished}}, {{100, "dnsmasq"}}, false, 0,
         "", false},
        {"an owner the table cannot see, inferred", local, {{platform::kUdp4, "127.0.0.1", 53, -1, 777}},
         {{400, "dnsmasq", 0, false, 777}, {401, "unbound", 0, false, 5}}, true, 400, "dnsmasq", false},
        {"never a renamed program whose descriptors show it holds nothing", local,
         {{platform::kUdp4, "127.0.0.1", 53, -1, 777}}, {{401, "dnsmasq", 1000, true, 777}}, true, 0, "", false},
        {"never a guess between two programs", local, {{platform::kUdp4, "127.0.0.1", 53, -1, 777}},
         {{400, "dnsmasq", 0, false, 777}, {402, "unbound", 0, false, 777}}, true, 0, "", false},
    };
    // SCOPED_TRACE tags every failure with the case name, and each case builds a fresh table and a
    // fresh /proc.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSocketTable table(c.rows);
        const FakeProc proc(c.resolvConf, c.processes);
        // The result is empty when no nameserver address has a listener in this namespace on port
        // 53. When a listener exists but its owner cannot be fixed, the result is present with pid
        // 0 and an empty program, as in the last two cases.
        const auto found = platform::FindResolverProcess(proc.Lookup(table));
        ASSERT_EQ(found.has_value(), c.found);
        if (!found) continue;
        EXPECT_EQ(found->address, c.resolvConf == "nameserver 127.0.0.53\n" ? "127.0.0.53" : "127.0.0.1");
        EXPECT_EQ(found->pid, c.pid);
        EXPECT_EQ(found->program, c.program);
        // seen is true only when the socket table itself named the pid. In the case where the
        // owner is inferred, the pid comes from the one process whose net/udp holds inode 777 and
        // whose descriptors cannot be read.
        EXPECT_EQ(found->seen, c.seen);
    }
}

// The flush of dnsmasq signals a pid the window names: only the resolver the
// socket table names, run by root or the dnsmasq user, is hit.
TEST(ResolverProcess, TheSignalReachesOnlyTheResolverTheTableNames) {
    // A real sleep process gives the signal a target; its comm and uid in the fake /proc change
    // from case to case.
    const pid_t child = testsupport::StartProcess({"sleep", "60"});
    ASSERT_GT(child, 0);
    const std::string local = "nameserver 127.0.0.1\n";
    const std::vector<FakeRow> listens = {{platform::kUdp4, "127.0.0.1", 53, child, 7}};
    const struct {
        const char* name;
        std::vector<FakeRow> rows;
        FakeProcess process;
        const char* program;
        int result;
    } refused[] = {
        {"listening in another namespace", {{platform::kUdp4, "127.0.0.1", 53, child, 7, 4026532001u}},
         {child, "dnsmasq"}, "dnsmasq", ESRCH},
        {"a DHCP-only dnsmasq", {{platform::kUdp4, "0.0.0.0", 67, child, 7}}, {child, "dnsmasq"}, "dnsmasq", ESRCH},
        {"named so, but the table cannot see the owner", {{platform::kUdp4, "127.0.0.1", 53, -1, 7}},
         {child, "dnsmasq", 0, false, 7}, "dnsmasq", ESRCH},
        {"another program", listens, {child, "unbound"}, "dnsmasq", ESRCH},
        {"run by an ordinary user", listens, {child, "dnsmasq", 1000}, "dnsmasq", EPERM},
    };
    // Every refusal must leave the child running, which waitpid with WNOHANG confirms by returning
    // 0.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        FakeSocketTable table(c.rows);
        const FakeProc proc(local, {c.process});
        // An owner that is only inferred is not enough: that case is refused with ESRCH like a
        // wrong namespace, a wrong port or a wrong program name. A non-root, non-dnsmasq user
        // gives EPERM instead.
        EXPECT_EQ(platform::SignalResolverProcess(child, c.program, SIGTERM, proc.Lookup(table)), c.result);
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the process must still run";
    }
    FakeSocketTable table(listens);
    const FakeProc proc(local, {{child, "dnsmasq"}});
    // The table names the child as the listener and the fake /proc names it dnsmasq run by root,
    // so the signal is sent and 0 is returned.
    EXPECT_EQ(platform::SignalResolverProcess(child, "dnsmasq", SIGTERM, proc.Lookup(table)), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Pid 1 is refused with EINVAL, a result distinct from the ESRCH given in the cases above.
    EXPECT_EQ(platform::SignalResolverProcess(1, "dnsmasq", SIGTERM, proc.Lookup(table)), EINVAL);
}

}  // namespace

namespace {

// unbound-control runs as root with the configuration the window names. A
// stand-in first on PATH swaps the checked path for a link to another file
// before it reads its -c argument: it must still read the file checked.
TEST(ResolverConfiguration, TheControlToolReadsTheFileThatWasChecked) {
    // The test needs root because it gives a link to uid 65534 with lchown, and because the
    // refusals concern files that belong to root.
    if (geteuid() != 0) GTEST_SKIP() << "the files of another user need root";
    testsupport::TempDir dir;
    // The folder and the two configuration files get modes that only their owner may write, so the
    // accepted path passes the permission checks.
    chmod(dir.Path().c_str(), 0755);
    dir.Write("unbound.conf", "server:\n  # checked\n");
    dir.Write("other.conf", "server:\n  # swapped in\n");
    for (const char* name : {"unbound.conf", "other.conf"}) chmod(dir.File(name).c_str(), 0644);
    std::filesystem::create_directory(dir.File("bin"));
    // The script exits 3 unless its first argument is -c. It then replaces the checked name with a
    // symlink to other.conf through an atomic rename and copies whatever its second argument opens
    // into READ_LOG.
    dir.Write("bin/unbound-control",
              "#!/bin/sh\n"
              "[ \"$1\" = -c ] || exit 3\n"
              "ln -s \"$SWAP_TARGET\" \"$SWAP_LINK.new\" && mv -f \"$SWAP_LINK.new\" \"$SWAP_LINK\"\n"
              "cat \"$2\" > \"$READ_LOG\"\n");
    chmod(dir.File("bin/unbound-control").c_str(), 0755);
    const std::string path = std::getenv("PATH");
    // The bin folder comes first on PATH so that this script is found before any installed tool.
    // PATH is restored at the end of the test.
    setenv("PATH", (dir.File("bin") + ":" + path).c_str(), 1);
    setenv("SWAP_LINK", dir.File("unbound.conf").c_str(), 1);
    setenv("SWAP_TARGET", dir.File("other.conf").c_str(), 1);
    setenv("READ_LOG", dir.File("read.txt").c_str(), 1);

    const platform::ResolverCacheRequest request{platform::CachingResolver::Unbound, 0, dir.File("unbound.conf")};
    EXPECT_EQ(platform::FlushResolverCache(request), 0);
    // The log holds the checked text, so the tool's second argument did not resolve through the
    // name that was swapped.
    EXPECT_EQ(dir.Read("read.txt"), "server:\n  # checked\n");

    // Files root must not hand to the tool: it never runs for them.
    dir.Write("writable.conf", "server:\n");
    // Mode 0664 lets the group write the file, and such a file is refused with EPERM.
    chmod(dir.File("writable.conf").c_str(), 0664);
    dir.Write("shadow", "root:secret\n");
    chmod(dir.File("shadow").c_str(), 0600);
    std::filesystem::create_directory(dir.File("shared"));
    // The folder is world-writable and sticky, and the link in it is owned by uid 65534; the test
    // expects EPERM for it.
    chmod(dir.File("shared").c_str(), 01777);
    std::filesystem::create_symlink(dir.File("other.conf"), dir.File("shared/planted.conf"));
    ASSERT_EQ(lchown(dir.File("shared/planted.conf").c_str(), 65534, 65534), 0);
    const struct {
        std::string path;
        int result;
    } refused[] = {
        {"relative.conf", EINVAL},
        {dir.File("writable.conf"), EPERM},
        {dir.File("shadow"), EPERM},  // root's alone: no file the user may read
        {dir.File("shared/planted.conf"), EPERM},
        {dir.File("missing.conf"), ENOENT},
    };
    // Each refused path must fail flush and reload alike: EINVAL for a relative path, ENOENT for a
    // missing one and EPERM for the rest.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        // The log is removed first, so any run of the tool for a refused path would leave the file
        // behind and fail the check.
        std::filesystem::remove(dir.File("read.txt"));
        const platform::ResolverCacheRequest bad{platform::CachingResolver::Unbound, 0, c.path};
        EXPECT_EQ(platform::FlushResolverCache(bad), c.result);
        EXPECT_EQ(platform::ReloadResolverConfiguration(bad), c.result);
        EXPECT_FALSE(std::filesystem::exists(dir.File("read.txt")));
    }
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
