#pragma once
// Real DNS servers for the DNS tests, inside the namespace harness only:
// nsd on 127.0.0.1:53 holding the test zone "example.test" (every record
// type the pages show) and the reverse zone 2.0.192.in-addr.arpa, and
// unbound on 127.0.0.2:53 as a caching resolver that knows only those two
// zones (stub zones to nsd; every other name is refused, so nothing ever
// leaves the namespace), with unbound-control on a Unix socket.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace dnstest {

inline constexpr const char* kNsdAddress = "127.0.0.1";
inline constexpr const char* kUnboundAddress = "127.0.0.2";

class CDnsTestServers {
public:
    // Starts nsd, and unbound too when `withUnbound`; waits until they answer.
    explicit CDnsTestServers(bool withUnbound);
    ~CDnsTestServers();

    bool Ready() const { return m_ready; }
    // unbound's configuration file, for unbound-control -c.
    std::string UnboundConfig() const { return m_dir.File("unbound.conf"); }
    const std::string& Folder() const { return m_dir.Path(); }

private:
    testsupport::TempDir m_dir;
    pid_t m_nsd = -1;
    pid_t m_unbound = -1;
    bool m_ready = false;
};

// A UDP socket bound to address:53 that takes queries and never answers
// (a server that does not answer); -1 on failure. The caller closes it.
int BindSilentServer(const char* address);

// The namespace's resolv.conf names `server` while it lives, then what it
// named before: the resolver the DNS cache tab finds is the one that answers there.
class ResolvConfForTest {
public:
    explicit ResolvConfForTest(const std::string& server);
    ~ResolvConfForTest();
    ResolvConfForTest(const ResolvConfForTest&) = delete;
    ResolvConfForTest& operator=(const ResolvConfForTest&) = delete;

private:
    std::string m_before;
};

// True when `server` answers an SOA query for example.test within the time.
bool WaitForServer(const std::string& server, int milliseconds);

// A DNS server that plays a script, for the awkward servers nsd cannot play:
// it binds UDP (and TCP when asked) on address:53 (an IPv6 address may carry
// its zone, "fe80::53%dz0"), and for every UDP query sends the replies the
// script gives, each from the server's own socket or from a second socket on
// another port (a spoofer). A TCP connection is handed to `tcp`, which may
// do with it what it likes (and must return when `stop` turns true).
class CScriptedDnsServer {
public:
    struct Reply {
        std::vector<uint8_t> message;
        bool fromOtherPort = false;
        int delayMs = 0;
    };
    using UdpScript = std::function<std::vector<Reply>(const std::vector<uint8_t>& query)>;
    using TcpScript = std::function<void(int connection, const std::atomic<bool>& stop)>;

    CScriptedDnsServer(const std::string& address, UdpScript udp, TcpScript tcp = {});
    ~CScriptedDnsServer();
    bool Listening() const { return m_listening; }

private:
    void Serve();

    UdpScript m_udp;
    TcpScript m_tcp;
    int m_udpSocket = -1;
    int m_otherSocket = -1;
    int m_tcpSocket = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The answer to a query: its id and question, the response flag, and the
// records given as zone lines ("www.example.test. 60 IN A 192.0.2.66").
std::vector<uint8_t> ScriptedAnswer(const std::vector<uint8_t>& query, const std::vector<std::string>& records,
                                    bool truncated = false, int idChange = 0);

}  // namespace dnstest
