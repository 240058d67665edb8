#pragma once
// A connection table on a fake socket table, with the process, country and
// name sources of the connections view replaced by counting fakes: what the
// view tests and the view benchmark drive the page with.
#include <arpa/inet.h>

#include <QIcon>
#include <QPixmap>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "names/HostCache.h"
#include "names/Resolver.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/ui/ConnectPage.h"
#include "netstat/ui/CountryLookup.h"
#include "netstat/ui/ProcessNameCache.h"

namespace viewfakes {

inline platform::SocketRow Row(const char* local, uint16_t localPort, const char* remote, uint16_t remotePort,
                               uint8_t state = platform::kTcpEstablished, int32_t pid = 100) {
    platform::SocketRow row{};
    row.ipv6 = std::strchr(local, ':') != nullptr;
    inet_pton(row.ipv6 ? AF_INET6 : AF_INET, local, row.local);
    inet_pton(row.ipv6 ? AF_INET6 : AF_INET, remote, row.remote);
    row.localPort = htons(localPort);
    row.remotePort = htons(remotePort);
    row.state = state;
    row.pid = pid;
    return row;
}

class FakeSocketTable : public platform::ISocketTable {
public:
    explicit FakeSocketTable(bool pids = true) : m_pids(pids) {}
    bool PidAvailable() const override { return m_pids; }
    void Read(bool withUdp, platform::SocketSnapshot& snapshot) override {
        for (int kind = 0; kind < platform::kSocketTableKinds; ++kind) {
            const bool udp = kind == platform::kUdp4 || kind == platform::kUdp6;
            snapshot.tables[kind].result = 0;
            snapshot.tables[kind].rows = udp && !withUdp ? std::vector<platform::SocketRow>{} : rows[kind];
        }
    }
    int CloseTcp(const platform::SocketRow& row) override {
        closed.push_back(row);
        return 0;
    }

    std::vector<platform::SocketRow> rows[platform::kSocketTableKinds];
    std::vector<platform::SocketRow> closed;

private:
    bool m_pids;
};

class FakeProcessNames : public IProcessNames {
public:
    CProcessName Find(int32_t pid) override {
        ++calls;
        if (pid <= 0) return {};
        return {"proc" + std::to_string(pid), "/usr/bin/proc" + std::to_string(pid), 1};
    }
    int calls = 0;
};

// 10.x.x.x is in Germany, everything else nowhere.
class FakeCountries : public ICountryLookup {
public:
    bool HasData() const override { return true; }
    std::string Code(const CIpAddress& address) const override {
        ++calls;
        return !address.IsIpv6() && address.address[0] == 10 ? "DE" : "";
    }
    std::string Name(const std::string& code) const override { return code == "DE" ? "Germany" : ""; }
    QIcon Flag(const std::string& code) const override {
        if (code.empty()) return {};
        static const QIcon flag = [] {
            QPixmap pixmap(16, 11);
            pixmap.fill(Qt::black);
            return QIcon(pixmap);
        }();
        return flag;
    }
    mutable int calls = 0;
};

class NoNameLookup : public platform::INameLookup {
public:
    bool NameOfAddress(const uint8_t*, size_t, std::string&) override { return false; }
    bool FirstIpv4OfName(const std::string&, uint32_t&) override { return false; }
};

// Everything the page needs, on fakes; the resolver's worker is never started.
struct FakeSources {
    explicit FakeSources(bool pids = true)
        : socketTable(new FakeSocketTable(pids)),
          table(std::unique_ptr<platform::ISocketTable>(socketTable)),
          hostCache(std::make_unique<NoNameLookup>()),
          resolver(hostCache) {}

    CConnectPageSources Sources() {
        CConnectPageSources sources;
        sources.table = &table;
        sources.processes = &processes;
        sources.countries = &countries;
        sources.hostCache = &hostCache;
        sources.resolver = &resolver;
        return sources;
    }

    FakeSocketTable* socketTable;  // owned by the table
    CQuillConnectTable table;
    FakeProcessNames processes;
    FakeCountries countries;
    CQuillHostCache hostCache;
    CQuillResolver resolver;
};

}  // namespace viewfakes
