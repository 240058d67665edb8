#include "DnsTestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/QuillException.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "tools/DnsQuery.h"

namespace dnstest {
namespace {

std::string ReadSource(const std::string& name) {
    const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
    std::ifstream file(std::string(source ? source : ".") + "/tests/tools/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int BindSilentServer(const char* address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(53);
    inet_pton(AF_INET, address, &where.sin_addr);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

ResolvConfForTest::ResolvConfForTest(const std::string& server) {
    std::ifstream before("/etc/resolv.conf");
    m_before.assign(std::istreambuf_iterator<char>(before), {});
    testsupport::WriteResolvConf("nameserver " + server + "\n");
}

ResolvConfForTest::~ResolvConfForTest() { testsupport::WriteResolvConf(m_before); }

bool WaitForServer(const std::string& server, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DnsQueryOptions options;
    options.timeoutMs = 200;
    options.tries = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            CQuillDnsQuery query;
            query.Query("example.test", CIpAddress::FromText(server), LDNS_RR_TYPE_SOA, options);
            return true;
        } catch (const CQuillException&) {
            // not listening yet: the next try waits for its own time-out
        }
    }
    return false;
}

CDnsTestServers::CDnsTestServers(bool withUnbound) {
    if (!testsupport::InPrivateNetns()) return;  // never outside the harness
    const std::string dir = m_dir.Path();
    m_dir.Write("example.test.zone", ReadSource("dns-example.test.zone"));
    m_dir.Write("reverse.zone", ReadSource("dns-reverse.zone"));
    m_dir.Write("nsd.conf", "server:\n  ip-address: 127.0.0.1\n  port: 53\n  zonesdir: \"" + dir +
                                "\"\n  database: \"\"\n  username: \"\"\n  chroot: \"\"\n  pidfile: \"" + dir +
                                "/nsd.pid\"\n  xfrdfile: \"" + dir + "/xfrd.state\"\n  zonelistfile: \"" + dir +
                                "/zone.list\"\n  logfile: \"" + dir +
                                "/nsd.log\"\n  server-count: 1\n  verbosity: 0\nremote-control:\n  control-enable: no\n"
                                "zone:\n  name: example.test\n  zonefile: example.test.zone\n"
                                "zone:\n  name: 2.0.192.in-addr.arpa\n  zonefile: reverse.zone\n");
    m_nsd = testsupport::StartProcess({"/usr/sbin/nsd", "-d", "-c", m_dir.File("nsd.conf")});
    m_ready = m_nsd > 0 && WaitForServer(kNsdAddress, 10000);
    if (!withUnbound || !m_ready) return;
    m_dir.Write("unbound.conf",
                "server:\n  interface: 127.0.0.2\n  port: 53\n  directory: \"" + dir +
                    "\"\n  chroot: \"\"\n  username: \"\"\n  pidfile: \"" + dir +
                    "/unbound.pid\"\n  use-syslog: no\n  logfile: \"" + dir +
                    "/unbound.log\"\n  verbosity: 0\n  do-not-query-localhost: no\n  module-config: \"iterator\"\n"
                    "  access-control: 127.0.0.0/8 allow\n  local-zone: \".\" refuse\n"
                    "  local-zone: \"example.test.\" transparent\n  local-zone: \"2.0.192.in-addr.arpa.\" transparent\n"
                    "stub-zone:\n  name: \"example.test.\"\n  stub-addr: 127.0.0.1\n"
                    "stub-zone:\n  name: \"2.0.192.in-addr.arpa.\"\n  stub-addr: 127.0.0.1\n"
                    "remote-control:\n  control-enable: yes\n  control-interface: \"" + dir + "/unbound.ctl\"\n");
    m_unbound = testsupport::StartProcess({"/usr/sbin/unbound", "-d", "-c", m_dir.File("unbound.conf")});
    m_ready = m_unbound > 0 && WaitForServer(kUnboundAddress, 10000);
}

CDnsTestServers::~CDnsTestServers() {
    if (m_unbound > 0) testsupport::StopProcess(m_unbound);
    if (m_nsd > 0) testsupport::StopProcess(m_nsd);
}

}  // namespace dnstest
