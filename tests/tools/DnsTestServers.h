#pragma once
// Real DNS servers for the DNS tests, inside the namespace harness only:
// nsd on 127.0.0.1:53 holding the test zone "example.test" (every record
// type the pages show) and the reverse zone 2.0.192.in-addr.arpa, and
// unbound on 127.0.0.2:53 as a caching resolver that knows only those two
// zones (stub zones to nsd; every other name is refused, so nothing ever
// leaves the namespace), with unbound-control on a Unix socket.
#include <sys/types.h>

#include <string>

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

}  // namespace dnstest
