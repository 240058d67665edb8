#pragma once
// A connection table on a fake socket table, with the process, country and
// name sources of the connections view replaced by counting fakes: what the
// view tests and the view benchmark drive the page with.
#include <QIcon>
#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "FakeSocketTable.h"
#include "names/HostCache.h"
#include "names/Resolver.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/ui/ConnectPage.h"
#include "netstat/ui/CountryLookup.h"
#include "netstat/ProcessNameCache.h"

namespace viewfakes {

using netstattest::FakeSocketTable;
using netstattest::Row;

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
        : socketTable(MakeSocketTable(pids)),
          table(std::unique_ptr<platform::ISocketTable>(socketTable)),
          hostCache(std::make_unique<NoNameLookup>()),
          resolver(hostCache) {}
    // The same on a real socket table (socketTable stays null).
    explicit FakeSources(std::unique_ptr<platform::ISocketTable> sockets)
        : socketTable(nullptr),
          table(std::move(sockets)),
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

    static FakeSocketTable* MakeSocketTable(bool pids) {
        auto* socketTable = new FakeSocketTable;
        socketTable->pidAvailable = pids;
        return socketTable;
    }

    FakeSocketTable* socketTable;  // owned by the table; null on a real one
    CQuillConnectTable table;
    FakeProcessNames processes;
    FakeCountries countries;
    CQuillHostCache hostCache;
    CQuillResolver resolver;
};

}  // namespace viewfakes
