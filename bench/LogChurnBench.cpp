// Resident memory of the connection log with logging on while connections
// come and go: 100 000 log lines (half "Added", half "Removed") pass through
// the log tab's listener, as the connections page hands them over, and the
// writer thread appends them to the day's file. Measured twice: with the log
// tab never opened (it holds nothing) and with it showing today (it holds the
// last CConLoggingPage::kMaxListRows lines). Prints resident memory before
// and after each run; the goal is growth under 20 MB.
//   log_churn_bench [--lines N]
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportModel.h"
#include "netstat/ui/ConLoggingPage.h"
#include "support/TempDir.h"
#include "ResidentMemory.h"

namespace {

CConnection Record(uint32_t serial) {
    CConnection record;
    record.id = int32_t(serial);
    record.protocol = kProtocolTcp;
    record.state = kStateEstablished;
    record.localAddress = CIpAddress::FromText("10.0.0.1");
    record.localPort = uint16_t(1024 + serial % 60000);
    record.remoteAddress = CIpAddress::FromText("192.0.2.7");
    record.remotePort = 443;
    record.processName = "python3.11";
    record.countryName = "Norway";
    return record;
}

struct Result {
    long before = 0, after = 0;
    int rows = 0;
};

Result Run(int lines, bool shown) {
    testsupport::TempDir dir;
    CConnectionLogOptions options;
    options.folder = dir.File("logs-netstat");
    auto page = std::make_unique<CConLoggingPage>(options);
    page->resize(800, 600);
    if (shown) page->show();
    QCoreApplication::processEvents();

    const Result start{ResidentKiB(), 0, 0};
    IConnectListener* listener = page->LogListener();
    // Refreshes of 200 changes each, as the measured program saw them: the
    // writer and the window catch up between two refreshes.
    constexpr int kPerRefresh = 200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (int i = 0; i < lines; i += 2) {
        CConnection record = Record(uint32_t(i / 2));
        listener->OnConnectionAdded(record);
        record.state = kStateNone;
        record.status = kStatusClosed;
        listener->OnConnectionClosed(record);
        if ((i + 2) % kPerRefresh != 0 && i + 2 < lines) continue;
        while (page->Writer().GetWrittenLines() < uint64_t(i + 2) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
    }
    if (page->Writer().GetWrittenLines() < uint64_t(lines)) std::printf("the writer did not finish in time\n");
    Result result{start.before, ResidentKiB(), page->List()->Model()->RowCount()};
    page.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoi(argv[i + 1]);
    if (const char* source = std::getenv("LARKSPUR_SOURCE_DIR"))
        LoadLanguageFile(std::string(source) + "/data/Language/English.rc");
    AppSettings().NetStat.Logging.Set(1);

    for (bool shown : {false, true}) {
        const Result result = Run(lines, shown);
        std::printf("%-22s %d lines: resident %ld KiB -> %ld KiB, growth %.1f MB, list rows %d\n",
                    shown ? "log tab showing today" : "log tab never opened", lines, result.before,
                    result.after, double(result.after - result.before) / 1024.0, result.rows);
    }
    return 0;
}
