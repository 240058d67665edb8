// The connection log on a disk that runs full: every line in the file is
// whole, the lost ones are counted and told once, and once there is room
// again the next line starts on its own line. The disk is a small tmpfs
// mounted in the test's private mount namespace.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>

#include "RulesTestSupport.h"
#include "app/FileNotices.h"
#include "app/Language.h"
#include "netstat/ConnectionLog.h"
#include "support/Netns.h"
#include "support/TempDir.h"

namespace {

constexpr int64_t kNoon = 1769860800;  // 2026-01-31 12:00:00 UTC

class LogFullDisk : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        setenv("TZ", "UTC0", 1);
        tzset();
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
        ASSERT_EQ(mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
        mounted = true;
        ResetFileNotices();
    }
    void TearDown() override {
        if (mounted) umount2(dir.Path().c_str(), MNT_DETACH);
        ResetFileNotices();
    }
    std::string LogText() const {
        std::ifstream in(LogDayPath(dir.File("logs"), LogDayOf(kNoon)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir dir;
    bool mounted = false;
};

TEST_F(LogFullDisk, LinesAreWholeOrLostCountedAndToldOnce) {
    struct Sink : IConnectionLogSink {
        void OnLogLineWritten(const CConnectionLogEntry&, const CLogDay&) override { ++written; }
        std::atomic<uint64_t> written{0};
    } sink;
    uint64_t lost = 0;
    {
        CConnectionLog log({dir.File("logs"), [] { return kNoon; }, {}, {}});
        log.SetLogging(true);
        log.SetSink(&sink);
        log.Start();
        CConnection tcp = rulestest::SampleTcp();
        tcp.processName = "python3.11-with-a-long-name";
        // About 80 bytes a line: the 64 KiB disk fills part-way.
        for (int i = 0; i < 1000; ++i) log.OnConnectionAdded(tcp);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sink.written + log.GetLostLines() < 1000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lost = log.GetLostLines();
        log.SetSink(nullptr);
    }
    const std::string full = LogText();
    ASSERT_GT(lost, 0u) << "64 KiB held every line";
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(full.back(), '\n');
    const std::string line = full.substr(0, full.find('\n') + 1);
    EXPECT_EQ(full.size() % line.size(), 0u);
    EXPECT_EQ(full.size() / line.size(), sink.written.load());
    EXPECT_EQ(sink.written + lost, 1000u);

    const auto notices = TakeFileNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, FileNoticeKind::kLinesLost);
    EXPECT_EQ(notices[0].error, ENOSPC);

    // A line cut short long ago (by an older program) does not swallow the next one.
    {
        std::ofstream cut(LogDayPath(dir.File("logs"), LogDayOf(kNoon)), std::ios::binary | std::ios::trunc);
        cut << "12:00:00;Added;TCP;10.0.0.1;22;host;1;ESTABLISHED;python3.1";
    }
    CConnectionLog log({dir.File("logs"), [] { return kNoon; }, {}, {}});
    log.SetLogging(true);
    CConnection tcp = rulestest::SampleTcp();
    log.OnConnectionAdded(tcp);
    log.~CConnectionLog();  // its flush writes the line
    new (&log) CConnectionLog({dir.File("logs"), {}, {}, {}});
    const auto lines = ReadLogFile(LogDayPath(dir.File("logs"), LogDayOf(kNoon)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].back(), "python3.1");
    EXPECT_EQ(lines[1][0], "12:00:00");
    EXPECT_EQ(lines[1][8], "sshd");
}

}  // namespace
