// Soak of the connection monitor: real loopback connections open, change
// state and close, batch after batch, on the real socket table in a private
// namespace, with the connections view attached (offscreen) and rules that
// hide, select and run a program, and with logging on. Every connection pair
// makes six events (two records: new, changed by the client's shutdown,
// closed by an abortive close). Resident memory is sampled every 10,000
// events; at the end every log line is counted against the events the view
// handed to the log.
// Goals: memory after the last event within 10 MB of memory after the first
// 100,000; no event missing from the log. Exits 1 when either is missed.
//   monitor_soak_bench [--events N] [--batch PAIRS]
// Re-executes itself inside a private network namespace (netns-run.sh).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "bench/BenchSupport.h"
#include "bench/NetnsReexec.h"
#include "bench/ResidentMemory.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportModel.h"
#include "netstat/ProcessNameCache.h"
#include "netstat/ui/ConLoggingPage.h"
#include "netstat/ui/ConnectPage.h"
#include "platform/SocketTable.h"
#include "support/TempDir.h"
#include "ViewFakes.h"

namespace {

constexpr uint64_t kSampleEvery = 10000;
constexpr uint64_t kBaselineEvents = 100000;
constexpr long kGoalGrowthKiB = 10 * 1024;

// ---- loopback sockets

int Listener(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) || listen(fd, 4096))
        bench::Die("listen");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

struct Pair {
    int client = -1, server = -1;
};

Pair Connect(int listener, uint16_t port) {
    Pair pair;
    pair.client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (pair.client < 0 || connect(pair.client, reinterpret_cast<sockaddr*>(&address), sizeof address))
        bench::Die("connect");
    pair.server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (pair.server < 0) bench::Die("accept");
    return pair;
}

// A reset instead of the closing handshake: no TIME_WAIT socket stays behind
// to add events of its own.
void AbortClose(int fd) {
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// ---- the log side

// Stands between the view and the log page: counts what the view hands over.
class CountingLog : public IConnectListener {
public:
    explicit CountingLog(IConnectListener& log) : m_log(log) {}
    void OnConnectionAdded(CConnection& record) override {
        ++events;
        m_log.OnConnectionAdded(record);
    }
    void OnConnectionChanged(CConnection& record) override {
        ++events;
        m_log.OnConnectionChanged(record);
    }
    void OnConnectionClosed(CConnection& record) override {
        ++events;
        m_log.OnConnectionClosed(record);
    }
    void OnRuleMatched(CConRule&, CConnection&) override {}
    void OnRulesChanged() override {}
    uint64_t events = 0;

private:
    IConnectListener& m_log;
};

uint64_t CountLogLines(const std::string& folder) {
    uint64_t lines = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        for (std::string line; std::getline(in, line);) ++lines;
    }
    return lines;
}

std::unique_ptr<CConRule> PortRule(const char* name, uint32_t actions, uint16_t remotePort) {
    auto rule = std::make_unique<CConRule>();
    rule->name = name;
    rule->enabled = true;
    rule->actions = actions;
    rule->remotePortOn = true;
    rule->remotePort = htons(remotePort);
    return rule;
}

}  // namespace

int main(int argc, char** argv) {
    bench::EnterPrivateNetns(argc, argv);
    uint64_t events = 1000000;
    int batch = 500;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--events") == 0) events = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--batch") == 0) batch = std::atoi(argv[i + 1]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const char* source = std::getenv("LARKSPUR_SOURCE_DIR"))
        LoadLanguageFile(std::string(source) + "/data/Language/English.rc");
    testsupport::TempDir dir;
    dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
    CXmlSettings::GetInstance().Open(dir.File("Larkspur.xml"));
    AppSettings().NetStat.AutoRefresh.Set(0);
    AppSettings().NetStat.Logging.Set(1);
    AppSettings().General.PlaySound.Set(0);

    // Three listeners: one whose connections a rule hides, one whose
    // connections a rule runs a program for (every hundredth pair), and one
    // whose connections a rule selects.
    uint16_t hiddenPort, runPort, selectPort;
    const int hiddenListener = Listener(hiddenPort), runListener = Listener(runPort), selectListener = Listener(selectPort);

    viewfakes::FakeSources sources(platform::CreateSocketTable());
    CProcessNameCache processes;  // the real cache, on this process
    CConnectPageSources pageSources = sources.Sources();
    pageSources.processes = &processes;
    CConnectPage view(nullptr, pageSources);
    view.resize(1100, 700);
    view.show();
    CConnectionLogOptions logOptions;
    logOptions.folder = dir.File("logs-netstat");
    CConLoggingPage logPage(logOptions);
    CountingLog counting(*logPage.LogListener());
    view.SetLogListener(&counting);

    CQuillConnectTable& table = sources.table;
    table.AddRule(PortRule("hide", kActionHide, hiddenPort));
    auto run = PortRule("run", kActionRunProgram, runPort);
    run->command = "/bin/true";
    run->commandParameters = "%REM_PORT%";
    run->commandWindow = false;
    table.AddRule(std::move(run));
    table.AddRule(PortRule("select", kActionSelect, selectPort));
    view.OnRefresh();  // the listeners
    QCoreApplication::processEvents();

    std::vector<Pair> pairs(size_t(batch), Pair{});
    std::vector<std::pair<uint64_t, long>> samples;  // events, KiB
    uint64_t nextSample = kSampleEvery, pairsMade = 0;
    const auto start = std::chrono::steady_clock::now();
    auto refresh = [&] {
        view.OnRefresh();
        view.OnHoldTick();
        QCoreApplication::processEvents();
        while (counting.events >= nextSample) {
            samples.emplace_back(counting.events, ResidentKiB());
            if (nextSample % 100000 == 0)
                std::printf("%8llu events: resident %ld KiB, %.0f events/s\n",
                            static_cast<unsigned long long>(counting.events), samples.back().second,
                            double(counting.events) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::fflush(stdout);
            nextSample += kSampleEvery;
        }
    };
    while (counting.events < events) {
        for (Pair& pair : pairs) {
            const uint64_t serial = pairsMade++;
            if (serial % 100 == 0) pair = Connect(runListener, runPort);
            else if (serial % 3 == 0) pair = Connect(hiddenListener, hiddenPort);
            else pair = Connect(selectListener, selectPort);
        }
        refresh();
        for (Pair& pair : pairs) shutdown(pair.client, SHUT_WR);  // FIN_WAIT2 and CLOSE_WAIT
        refresh();
        for (Pair& pair : pairs) {
            AbortClose(pair.client);
            AbortClose(pair.server);
        }
        refresh();
    }
    // Closed records leave the view after their hold time.
    for (int tick = 0; tick < 10; ++tick) refresh();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every event the view handed over must be in the files once the writer caught up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (logPage.Writer().GetWrittenLines() + logPage.Writer().GetLostLines() < counting.events &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint64_t lines = CountLogLines(logOptions.folder);

    long baseline = 0;
    for (const auto& [count, kib] : samples)
        if (count >= kBaselineEvents) {
            baseline = kib;
            break;
        }
    const long last = samples.empty() ? ResidentKiB() : samples.back().second;
    std::printf("%llu events (%llu connection pairs) in %.0f s: %.0f events/s\n",
                static_cast<unsigned long long>(counting.events), static_cast<unsigned long long>(pairsMade), seconds,
                double(counting.events) / seconds);
    if (baseline)
        std::printf("resident after %llu events %ld KiB, after %llu events %ld KiB: growth %.1f MB (goal under 10 MB)\n",
                    static_cast<unsigned long long>(kBaselineEvents), baseline,
                    static_cast<unsigned long long>(samples.back().first), last, double(last - baseline) / 1024.0);
    else
        std::printf("resident at the end %ld KiB (fewer than %llu events: no growth figure)\n", last,
                    static_cast<unsigned long long>(kBaselineEvents));
    std::printf("log: %llu lines for %llu events, %llu lines reported lost (goal: every event a line)\n",
                static_cast<unsigned long long>(lines), static_cast<unsigned long long>(counting.events),
                static_cast<unsigned long long>(logPage.Writer().GetLostLines()));
    std::printf("rows shown at the end: %d\n", view.List()->RowCount());
    for (int fd : {hiddenListener, runListener, selectListener}) close(fd);
    const bool memoryMet = baseline == 0 || last - baseline <= kGoalGrowthKiB;
    return memoryMet && lines == counting.events ? 0 : 1;
}
