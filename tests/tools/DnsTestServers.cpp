#include "DnsTestServers.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/QuillException.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "dns/DnsLdns.h"
#include "dns/DnsQuery.h"

namespace dnstest {
namespace {

// Test data is read relative to LARKSPUR_SOURCE_DIR, or the current dir if that is unset; a
// missing file gives an empty string.
std::string ReadSource(const std::string& name) {
    const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
    std::ifstream file(std::string(source ? source : ".") + "/tests/tools/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

// A UDP socket on port 53 that is never read, so queries stay in its buffer unanswered; returns
// the descriptor or -1.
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

// Saves the whole current file before overwriting it with one nameserver line; the destructor
// writes it back, so the change lasts as long as the object.
ResolvConfForTest::ResolvConfForTest(const std::string& server) {
    std::ifstream before("/etc/resolv.conf");
    m_before.assign(std::istreambuf_iterator<char>(before), {});
    testsupport::WriteResolvConf("nameserver " + server + "\n");
}

ResolvConfForTest::~ResolvConfForTest() { testsupport::WriteResolvConf(m_before); }

// Each attempt is one try with a 200 ms time-out; any answer counts as up. With 10000 ms, attempts
// continue for about ten seconds.
bool WaitForServer(const std::string& server, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DnsQueryOptions options;
    options.timeoutMs = 200;
    options.tries = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            CQuillDnsQuery query;
            // SOA of example.test exists in nsd's zone, and unbound reaches it through its stub
            // zone.
            query.Query("example.test", CIpAddress::FromText(server), LDNS_RR_TYPE_SOA, options);
            return true;
        } catch (const CQuillException&) {
            // Not listening yet: a closed port is refused at once, so give the
            // server a moment to come up before asking again.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}

CDnsTestServers::CDnsTestServers(bool withUnbound) {
    // Outside the namespace it returns before writing files or starting any process.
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
    // -d keeps nsd in the foreground, so the started pid is nsd itself and StopProcess can stop
    // it.
    m_nsd = testsupport::StartProcess({"/usr/sbin/nsd", "-d", "-c", m_dir.File("nsd.conf")});
    m_ready = m_nsd > 0 && WaitForServer(kNsdAddress, 10000);
    // unbound starts only when asked for and only after nsd answers.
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
    // m_ready now also requires unbound to answer.
    m_ready = m_unbound > 0 && WaitForServer(kUnboundAddress, 10000);
}

CDnsTestServers::~CDnsTestServers() {
    // Stops the servers in reverse order of starting.
    if (m_unbound > 0) testsupport::StopProcess(m_unbound);
    if (m_nsd > 0) testsupport::StopProcess(m_nsd);
}

}  // namespace dnstest

namespace dnstest {
namespace {

// Binds a socket of `type` to address:port; -1 on failure.
int BindTo(const std::string& text, int type, uint16_t port) {
    // A "%name" suffix selects the IPv6 scope: for "fe80::1%eth0" the address is fe80::1 and the
    // scope id is eth0's interface index. A colon marks IPv6.
    const size_t percent = text.find('%');
    const std::string address = text.substr(0, percent);
    sockaddr_storage where{};
    socklen_t length = 0;
    int family = AF_INET;
    if (address.find(':') != std::string::npos) {
        family = AF_INET6;
        auto& in6 = reinterpret_cast<sockaddr_in6&>(where);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr);
        if (percent != std::string::npos) in6.sin6_scope_id = if_nametoindex(text.substr(percent + 1).c_str());
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(where);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &in4.sin_addr);
        length = sizeof in4;
    }
    const int fd = socket(family, type | SOCK_CLOEXEC, 0);
    int on = 1;
    // SO_REUSEADDR lets a new server bind the same address right after a previous one has closed.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&where), length) == 0 &&
        (type != SOCK_STREAM || listen(fd, 4) == 0))
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace

// UDP 53 takes queries; UDP 5353 exists only to send replies from another port, and TCP 53 is
// bound only when a TCP script is given.
CScriptedDnsServer::CScriptedDnsServer(const std::string& address, UdpScript udp, TcpScript tcp)
    : m_udp(std::move(udp)), m_tcp(std::move(tcp)) {
    m_udpSocket = BindTo(address, SOCK_DGRAM, 53);
    m_otherSocket = BindTo(address, SOCK_DGRAM, 5353);
    if (m_tcp) m_tcpSocket = BindTo(address, SOCK_STREAM, 53);
    // m_listening is false if any bind failed, but the serving thread starts anyway.
    m_listening = m_udpSocket >= 0 && m_otherSocket >= 0 && (!m_tcp || m_tcpSocket >= 0);
    m_thread = std::thread([this] { Serve(); });
}

CScriptedDnsServer::~CScriptedDnsServer() {
    // Serve sees m_stop within one 50 ms poll, so join waits about that long plus any script still
    // running; the sockets close only after the thread has ended.
    m_stop = true;
    m_thread.join();
    for (int fd : {m_udpSocket, m_otherSocket, m_tcpSocket})
        if (fd >= 0) close(fd);
}

void CScriptedDnsServer::Serve() {
    while (!m_stop) {
        pollfd waits[2] = {{m_udpSocket, POLLIN, 0}, {m_tcpSocket, POLLIN, 0}};
        // With no TCP socket only the UDP entry is polled; time-outs and errors just loop and
        // check m_stop again.
        if (poll(waits, m_tcpSocket >= 0 ? 2 : 1, 50) <= 0) continue;
        if (waits[0].revents & POLLIN) {
            // 65535 bytes holds any UDP payload; the buffer is then shrunk to the bytes received.
            std::vector<uint8_t> query(65535);
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t size =
                recvfrom(m_udpSocket, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (size <= 0) continue;
            query.resize(size_t(size));
            // Replies go back in order to the sender, each after its optional delay, and may come
            // from port 5353.
            for (const Reply& reply : m_udp(query)) {
                if (reply.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
                sendto(reply.fromOtherPort ? m_otherSocket : m_udpSocket, reply.message.data(), reply.message.size(),
                       0, reinterpret_cast<sockaddr*>(&from), fromLength);
            }
        }
        if (m_tcpSocket >= 0 && (waits[1].revents & POLLIN)) {
            // Connections are handled one at a time on this thread, so UDP waits while the TCP
            // script runs; the script gets m_stop so it can end early.
            const int connection = accept4(m_tcpSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            m_tcp(connection, m_stop);
            close(connection);
        }
    }
}

std::vector<uint8_t> ScriptedAnswer(const std::vector<uint8_t>& query, const std::vector<std::string>& records,
                                    bool truncated, int idChange) {
    ldns_pkt* packet = nullptr;
    // An unparsable query gives an empty reply.
    if (ldns_wire2pkt(&packet, query.data(), query.size()) != LDNS_STATUS_OK) return {};
    ldns_pkt_set_qr(packet, true);
    ldns_pkt_set_aa(packet, true);
    ldns_pkt_set_tc(packet, truncated);
    // idChange shifts the ID to make a mismatching answer; the sum wraps at 16 bits, so 0xFFFF
    // plus 1 gives 0.
    ldns_pkt_set_id(packet, uint16_t(ldns_pkt_id(packet) + idChange));
    ldns_pkt_set_edns_udp_size(packet, 0);
    // Records are given in presentation format and go into the answer section; lines that fail to
    // parse are skipped.
    for (const std::string& line : records) {
        ldns_rr* rr = nullptr;
        if (ldns_rr_new_frm_str(&rr, line.c_str(), 0, nullptr, nullptr) == LDNS_STATUS_OK)
            ldns_pkt_push_rr(packet, LDNS_SECTION_ANSWER, rr);
    }
    uint8_t* wire = nullptr;
    size_t size = 0;
    ldns_pkt2wire(&wire, packet, &size);
    ldns_pkt_free(packet);
    // The wire buffer from ldns is copied into the vector and then freed with free.
    std::vector<uint8_t> message(wire, wire + size);
    free(wire);
    return message;
}

}  // namespace dnstest
