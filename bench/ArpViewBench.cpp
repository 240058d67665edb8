// User-interface time of the ARP tool on 10 000 neighbours: one refresh in
// which 1 % of the entries went and as many new ones came (rows inserted
// after their predecessors, names from the host cache), the highlight tick,
// and the events the list then handles (layout and painting, offscreen).
// Prints the median and the worst pass as CPU time of the user-interface
// thread (the machine may be shared; wall time would count other programs).
#include <arpa/inet.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "ArpFakes.h"
#include "BenchSupport.h"
#include "app/SettingsKeys.h"
#include "arp/ui/ArpPage.h"
#include "controls/ExtReportCtrl.h"
#include "names/HostCache.h"
#include "monitor/XmlDatabase.h"
#include "support/TempDir.h"

namespace {
constexpr int kNeighbours = 10000;
constexpr int kChurn = kNeighbours / 100;
constexpr int kPasses = 30;

platform::Neighbour Neighbour(uint32_t serial) {
    platform::Neighbour row;
    row.address = CIpAddress::FromIpv4(htonl(0x0A000000u | (serial & 0xFFFFFF)));
    row.interfaceIndex = 2;
    row.hardwareLength = 6;
    row.hardware = {0x02, 0, 0, uint8_t(serial >> 16), uint8_t(serial >> 8), uint8_t(serial)};
    row.type = platform::kNeighbourTypeStatic;
    return row;
}

class NoNames : public platform::INameLookup {
    bool NameOfAddress(const uint8_t*, size_t, std::string&) override { return false; }
    bool FirstIpv4OfName(const std::string&, uint32_t&) override { return false; }
};

class NoNotices : public IArpNotifier {
    void ShowArpNotice(const CArpEntry&, const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::TempDir dir;
    dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
    CXmlSettings::GetInstance().Open(dir.File("Larkspur.xml"));
    AppSettings().Arp.AutoRefresh.Set(0);

    auto source = std::make_unique<FakeNeighbours>();
    FakeNeighbours& kernel = *source;
    CQuillArpTable table(std::move(source));
    // Every address has its name already: the measure is the page's, not the resolver's.
    CQuillHostCache names(std::make_unique<NoNames>());
    uint32_t serial = 1;
    for (; serial <= kNeighbours; ++serial) {
        kernel.rows.push_back(Neighbour(serial));
        names.Add(kernel.rows.back().address, "host-" + std::to_string(serial) + ".lan");
    }
    NoNotices notices;
    CXmlDatabase store;
    CArpPageSources sources;
    sources.table = &table;
    sources.hostCache = &names;
    sources.notifier = &notices;
    sources.store = &store;
    CArpPage page(nullptr, std::move(sources));
    page.resize(900, 700);
    page.show();
    QApplication::processEvents();
    CArpCachePage& view = *page.CachePage();
    std::printf("rows shown: %d\n", view.List()->RowCount());

    std::mt19937 random(7);
    std::vector<double> refresh, total;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int i = 0; i < kChurn; ++i) kernel.rows.erase(kernel.rows.begin() + random() % kernel.rows.size());
        for (int i = 0; i < kChurn; ++i) {
            const platform::Neighbour row = Neighbour(serial++);
            names.Add(row.address, "host-" + std::to_string(serial) + ".lan");
            kernel.rows.insert(kernel.rows.begin() + random() % kernel.rows.size(), row);
        }
        const double start = bench::ThreadCpuMilliseconds();
        view.OnRefresh();
        refresh.push_back(bench::ThreadCpuMilliseconds() - start);
        view.OnHoldTick();
        QApplication::processEvents();
        total.push_back(bench::ThreadCpuMilliseconds() - start);
    }
    std::printf("refresh with %d gone + %d new of %d: median %.2f ms, worst %.2f ms\n", kChurn, kChurn, kNeighbours,
                bench::Median(refresh), *std::max_element(refresh.begin(), refresh.end()));
    std::printf("refresh + highlight tick + list events: median %.2f ms, worst %.2f ms (goal <= 20 ms)\n",
                bench::Median(total), *std::max_element(total.begin(), total.end()));
    return 0;
}
