// The host cache and resolver on the real system resolver, inside the private
// namespace: names from its own /etc/hosts, and answers of an authoritative
// DNS server (nsd) that the test runs on 127.0.0.1, so no query leaves the
// namespace.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "names/HostCache.h"
#include "names/Resolver.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

CIpAddress Ip(const char* text) { return CIpAddress::FromText(text); }

const char* const kHosts =
    "127.0.0.1\tlocalhost\n"
    "10.20.30.40\talpha.larkspur.test alpha\n"
    "fd00:20::40\tbeta6.larkspur.test\n"
    "fd00:20::41\tdual.larkspur.test\n"
    "fd00:20::42\tgamma6.larkspur.test\n"
    "10.20.30.41\tdual.larkspur.test\n";

struct ReverseCase {
    const char* address;
    bool found;
    const char* name;
};

void ExpectReverse(CQuillHostCache& cache, const ReverseCase& c) {
    std::string name;
    EXPECT_EQ(cache.ResolveAddress(Ip(c.address), name), c.found) << c.address;
    EXPECT_EQ(name, c.name) << c.address;
}

// Forward look-up: the address text, or "" when it fails.
std::string Forward(CQuillHostCache& cache, const std::string& name) {
    CIpAddress address;
    return cache.ResolveName(name, address) ? address.ToText() : "";
}

TEST(HostCacheNetns, HostsFileNamesBothWays) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::WriteHosts(kHosts);
    CQuillHostCache cache(platform::CreateNameLookup());

    // No DNS server runs: a name missing from the hosts file fails at once.
    const ReverseCase cases[] = {
        {"10.20.30.40", true, "alpha.larkspur.test"},
        {"fd00:20::40", true, "beta6.larkspur.test"},
        {"10.20.30.99", false, "10.20.30.99"},
        {"fd00:20::99", false, "fd00:20::99"},
    };
    for (const auto& c : cases) ExpectReverse(cache, c);

    EXPECT_EQ(Forward(cache, "alpha"), "10.20.30.40");
    EXPECT_EQ(Forward(cache, "dual.larkspur.test"), "10.20.30.41");  // the IPv4 address, though listed second
    EXPECT_EQ(Forward(cache, "gamma6.larkspur.test"), "");            // IPv6 only
    // A name learnt by a reverse look-up is answered from the cache, IPv6 too.
    EXPECT_EQ(Forward(cache, "beta6.larkspur.test"), "fd00:20::40");
    EXPECT_EQ(Forward(cache, "nowhere.larkspur.test"), "");
}

// nsd serving a forward zone and IPv4 and IPv6 reverse zones.
class DnsServerNetns : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        testsupport::WriteHosts(kHosts);
        const std::string soa = "$TTL 60\n@ IN SOA ns.larkspur.test. admin.larkspur.test. 1 3600 600 86400 60\n"
                                "@ IN NS ns.larkspur.test.\n";
        std::string sixNibbles = "5.5";
        for (int i = 0; i < 22; ++i) sixNibbles += ".0";
        dir.Write("forward.zone", "$ORIGIN larkspur.test.\n" + soa +
                                      "ns IN A 127.0.0.1\ndns-only IN A 192.0.2.55\n");
        dir.Write("reverse4.zone", "$ORIGIN 2.0.192.in-addr.arpa.\n" + soa +
                                       "55 IN PTR dns-only.larkspur.test.\n");
        dir.Write("reverse6.zone", "$ORIGIN 8.b.d.0.1.0.0.2.ip6.arpa.\n" + soa + sixNibbles +
                                       " IN PTR dns6-only.larkspur.test.\n");
        std::string config =
            "server:\n  ip-address: 127.0.0.1\n  port: 53\n  username: \"\"\n  chroot: \"\"\n"
            "  database: \"\"\n  server-count: 1\n  do-ip6: no\n"
            "  zonesdir: \"" + dir.Path() + "\"\n"
            "  pidfile: \"" + dir.File("nsd.pid") + "\"\n"
            "  xfrdfile: \"" + dir.File("xfrd.state") + "\"\n"
            "  zonelistfile: \"" + dir.File("zone.list") + "\"\n"
            "  logfile: \"" + dir.File("nsd.log") + "\"\n"
            "remote-control:\n  control-enable: no\n";
        for (const char* zone : {"larkspur.test:forward", "2.0.192.in-addr.arpa:reverse4",
                                 "8.b.d.0.1.0.0.2.ip6.arpa:reverse6"}) {
            const std::string entry(zone);
            const size_t colon = entry.find(':');
            config += "zone:\n  name: \"" + entry.substr(0, colon) + "\"\n  zonefile: \"" +
                      entry.substr(colon + 1) + ".zone\"\n";
        }
        dir.Write("nsd.conf", config);

        // nsd's main process may end before its server and transfer children:
        // they must come back to this process to be reaped, not to init.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // /usr/sbin is not on every user's PATH.
        const std::string nsd = access("/usr/sbin/nsd", X_OK) == 0 ? "/usr/sbin/nsd" : "nsd";
        m_nsd = testsupport::StartProcess({nsd, "-d", "-c", dir.File("nsd.conf")});
        ASSERT_GT(m_nsd, 0) << "cannot start nsd";
        // Ready once it answers; until then the query is refused at once.
        auto lookup = platform::CreateNameLookup();
        const CIpAddress probe = Ip("192.0.2.55");
        std::string name;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (lookup->NameOfAddress(probe.address.data(), 4, name)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "nsd does not answer: " << dir.Read("nsd.log");
    }
    void TearDown() override {
        testsupport::StopProcess(m_nsd);
        ReapOrphans();
    }
    // Waits (at most 5 s) for the nsd children that were handed to this process.
    static void ReapOrphans() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            pid_t pid;
            while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {}
            if (pid < 0) return;  // no children left
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    testsupport::TempDir dir;
    pid_t m_nsd = -1;
};

TEST_F(DnsServerNetns, NamesFromTheServerAndFailuresCachedAsText) {
    CQuillHostCache cache(platform::CreateNameLookup());
    const ReverseCase cases[] = {
        {"192.0.2.55", true, "dns-only.larkspur.test"},
        {"2001:db8::55", true, "dns6-only.larkspur.test"},
        {"192.0.2.56", false, "192.0.2.56"},  // no PTR record: NXDOMAIN
        {"10.20.30.40", true, "alpha.larkspur.test"},  // the hosts file comes first
    };
    for (const auto& c : cases) ExpectReverse(cache, c);
    EXPECT_EQ(Forward(cache, "dns-only.larkspur.test"), "192.0.2.55");
    EXPECT_EQ(Forward(cache, "missing.larkspur.test"), "");

    // With the server gone, everything learnt is still answered.
    testsupport::StopProcess(m_nsd);
    m_nsd = -1;
    for (const auto& c : cases) {
        std::string name;
        EXPECT_TRUE(cache.ResolveAddress(Ip(c.address), name));
        EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(Forward(cache, "dns-only.larkspur.test"), "192.0.2.55");
}

class CollectingListener : public IResolveListener {
public:
    explicit CollectingListener(CQuillHostCache& cache) : m_cache(cache) {}
    void OnResolved(const CIpAddress& address) override {
        std::lock_guard lock(m_mutex);
        names.push_back(address.ToText() + "=" + m_cache.Find(address));
        m_changed.notify_all();
    }
    std::vector<std::string> WaitFor(size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return names.size() >= count; });
        return names;
    }

private:
    CQuillHostCache& m_cache;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> names;
};

TEST_F(DnsServerNetns, ResolverWorkerFillsTheCacheFromHostsFileAndServer) {
    CQuillHostCache cache(platform::CreateNameLookup());
    CQuillResolver resolver(cache);
    CollectingListener listener(cache);
    resolver.AddListener(&listener);
    resolver.Start();
    for (const char* address : {"192.0.2.55", "fd00:20::40", "10.20.30.40", "192.0.2.56"})
        resolver.AddRequest(Ip(address));
    const std::vector<std::string> expected = {"10.20.30.40=alpha.larkspur.test",
                                               "192.0.2.55=dns-only.larkspur.test",
                                               "192.0.2.56=192.0.2.56",
                                               "fd00:20::40=beta6.larkspur.test"};
    std::vector<std::string> got = listener.WaitFor(4);
    // The first request may be taken before the others arrive; the rest come in order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(resolver.Abort());
}

}  // namespace
