// User-interface time of the connections view on a table of 40 000
// connections: one refresh in which 1 % of the connections closed and as
// many new ones appeared (rows inserted after their predecessors, process
// names through the real per-process cache), the hold tick, and the events
// the list then handles (layout and painting, offscreen), with the list
// unsorted or (NETSTAT_VIEW_BENCH_SORTED=1) sorted. Prints the median
// and the worst of the measured passes, as CPU time of the user-interface
// thread (the machine may be shared; wall time would count other programs).
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "app/SettingsKeys.h"
#include "controls/ExtReportCtrl.h"
#include "netstat/ui/NetstatPage.h"
#include "support/TempDir.h"
#include "ViewFakes.h"

using namespace viewfakes;

namespace {
constexpr int kConnections = 40000;
constexpr int kChurn = kConnections / 100;
constexpr int kDefaultPasses = 30;

platform::SocketRow Connection(uint32_t serial) {
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "10.%u.%u.1", (serial >> 8) & 255, serial & 255);
    std::snprintf(remote, sizeof remote, "10.200.%u.%u", (serial >> 16) & 255, (serial >> 8) & 255);
    return Row(local, uint16_t(1024 + serial % 60000), remote, uint16_t(443), platform::kTcpEstablished, getpid());
}

// CPU time of this thread, like QElapsedTimer's restart and nsecsElapsed.
class CThreadTimer {
public:
    void start() { m_start = Now(); }
    void restart() { m_start = Now(); }
    int64_t nsecsElapsed() const { return Now() - m_start; }

private:
    static int64_t Now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    int64_t m_start = 0;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::TempDir dir;
    dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
    CXmlSettings::GetInstance().Open(dir.File("Larkspur.xml"));
    AppSettings().NetStat.AutoRefresh.Set(0);
    AppSettings().NetStat.ConvertPort.Set(0);

    FakeSources fakes;
    CProcessNameCache processes;  // the real cache, on this process
    CConnectPageSources sources = fakes.Sources();
    sources.processes = &processes;
    CNetstatPage page(nullptr, sources);
    page.resize(1100, 700);
    page.show();
    CConnectPage* view = page.ConnectPage();

    std::vector<platform::SocketRow>& rows = fakes.socketTable->rows[platform::kTcp4];
    uint32_t serial = 0;
    for (; serial < kConnections; ++serial) rows.push_back(Connection(serial));
    CThreadTimer timer;
    timer.start();
    view->OnRefresh();
    QApplication::processEvents();
    std::printf("first fill of %d rows: %.1f ms\n", kConnections, timer.nsecsElapsed() / 1e6);

    // NETSTAT_VIEW_BENCH_SORTED: the list sorted by local port, so new rows
    // go to their sorted place instead of after their predecessors.
    if (qEnvironmentVariableIsSet("NETSTAT_VIEW_BENCH_SORTED")) {
        timer.restart();
        view->List()->sortByColumn(CConnectPage::kColLocalPort, Qt::AscendingOrder);
        std::printf("sort by local port: %.1f ms\n", timer.nsecsElapsed() / 1e6);
    }

    std::mt19937 random(7);
    std::vector<double> refresh, tick, events, total;
    // NETSTAT_VIEW_BENCH_PASSES sets more passes (for a profiler).
    const int passes = qEnvironmentVariableIntValue("NETSTAT_VIEW_BENCH_PASSES") > 0
                           ? qEnvironmentVariableIntValue("NETSTAT_VIEW_BENCH_PASSES")
                           : kDefaultPasses;
    for (int pass = 0; pass < passes; ++pass) {
        // 1 % of the connections close, as many new ones open at random places.
        for (int i = 0; i < kChurn; ++i) rows.erase(rows.begin() + random() % rows.size());
        for (int i = 0; i < kChurn; ++i) rows.insert(rows.begin() + random() % rows.size(), Connection(serial++));
        timer.restart();
        view->OnRefresh();
        const double refreshMs = timer.nsecsElapsed() / 1e6;
        view->OnHoldTick();
        const double tickMs = timer.nsecsElapsed() / 1e6;
        QApplication::processEvents();
        refresh.push_back(refreshMs);
        tick.push_back(tickMs - refreshMs);
        total.push_back(timer.nsecsElapsed() / 1e6);
        events.push_back(total.back() - tickMs);
    }
    // The engine alone on the same table, for comparison: no listener.
    {
        FakeSources bare;
        bare.socketTable->rows[platform::kTcp4] = rows;
        bare.table.Refresh();
        std::vector<platform::SocketRow>& same = bare.socketTable->rows[platform::kTcp4];
        std::vector<double> engine, engineTick;
        for (int pass = 0; pass < kDefaultPasses; ++pass) {
            for (int i = 0; i < kChurn; ++i) same.erase(same.begin() + random() % same.size());
            for (int i = 0; i < kChurn; ++i) same.insert(same.begin() + random() % same.size(), Connection(serial++));
            timer.restart();
            bare.table.Refresh();
            engine.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            bare.table.Tick(1000);
            bare.table.PurgeClosed();
            engineTick.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("engine alone (no listener): refresh median %.2f ms, tick + purge median %.2f ms\n",
                    bench::Median(engine), bench::Median(engineTick));
    }
    std::printf("hold tick: median %.2f ms; list events: median %.2f ms\n", bench::Median(tick), bench::Median(events));
    std::printf("rows shown: %d\n", view->List()->RowCount());
    std::printf("refresh with %d closed + %d new of %d: median %.2f ms, worst %.2f ms\n", kChurn, kChurn,
                kConnections, bench::Median(refresh), *std::max_element(refresh.begin(), refresh.end()));
    std::printf("refresh + hold tick + list events: median %.2f ms, worst %.2f ms\n", bench::Median(total),
                *std::max_element(total.begin(), total.end()));
    return 0;
}
