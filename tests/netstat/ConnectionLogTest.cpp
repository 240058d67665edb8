// The connection log: its lines, day and month files from an injected clock,
// the writer thread, and the log manager's reading side.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "RulesTestSupport.h"
#include "app/Language.h"
#include "netstat/ConnectionLog.h"
#include "support/LogSinkRecorder.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

// Each test builds its own log over a fresh temporary folder, with a clock and a host-name lookup
// that the test controls through `now` and `names`.
class ConnectionLogTest : public testing::Test {
protected:
    // Runs once for the suite. The zone must be set before any line is formatted, because the
    // expected lines are in local time. The English language file supplies texts such as "Added",
    // "Removed" and "N/A". The suite fails at once if LARKSPUR_SOURCE_DIR is unset.
    static void SetUpTestSuite() {
        setenv("TZ", "TST-02", 1);  // a fixed zone that needs no time zone data
        tzset();
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }

    ConnectionLogTest() {
        log.SetLogging(true);
        log.SetSink(&sink);
    }

    // Returns the whole content of one day file. A missing file gives an empty string, because the
    // stream fails and the iterator range is empty.
    std::string Day(const std::string& month, const std::string& file) const {
        std::ifstream in(LogDayPath(log.GetFolder(), {month, file}));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // These members are declared before `log`, so they are built before it and destroyed after it.
    // The log's destructor flushes into `dir`, and its lambdas read `now` and `names` through
    // `this`.
    testsupport::LogSinkRecorder<IConnectionLogSink, CConnectionLogEntry> sink;
    testsupport::TempDir dir;
    std::atomic<int64_t> now{testsupport::kLastSecondsOfJanuary};
    std::map<std::string, std::string> names{{"192.0.2.7", "www.example.no"}};
    // `names[...]` inserts an empty entry for an unknown address. So after `names.clear()` the
    // lookup returns an empty name, and the line falls back to the numeric address.
    CConnectionLog log{{dir.File(CConnectionLog::kFolderName), [this] { return now.load(); },
                        [this](const CIpAddress& address) { return names[address.ToText()]; }, {}}};
};

TEST_F(ConnectionLogTest, LinesOfEveryEventWithLocalTimeAndEnglishNames) {
    // The clock starts at 23:59:58 local time on 31 January 2026, as every expected line below
    // shows.
    EXPECT_EQ(log.Today(), (CLogDay{"2026-January", "Jan-31-26.csv"}));
    CConnection tcp = rulestest::SampleTcp();
    log.OnConnectionAdded(tcp);
    tcp.state = kStateFinWait1;
    log.OnConnectionChanged(tcp);
    // A closed connection with no state is written as "N/A", and an empty process name is written
    // as a single space.
    tcp.state = kStateNone;
    tcp.processName.clear();
    names.clear();
    log.OnConnectionClosed(tcp);
    CConnection udp = rulestest::SampleUdp();
    // With host names off, the UDP line shows the bare address 0.0.0.0.
    log.SetLogHostname(false);
    log.OnConnectionAdded(udp);
    log.SetLogging(false);
    log.OnConnectionClosed(udp);  // not logged
    // Without Start nothing was written yet; the destructor's flush must write everything.
    EXPECT_TRUE(sink.written.empty());
    // The destructor is called by hand and the object is rebuilt in place, so the fixture later
    // destroys a valid object. The new log has no clock or lookup; it is used only for its folder.
    log.~CConnectionLog();
    new (&log) CConnectionLog({dir.File(CConnectionLog::kFolderName), {}, {}, {}});
    EXPECT_EQ(Day("2026-January", "Jan-31-26.csv"),
              "23:59:58;Added;TCP;10.0.0.1;22;www.example.no;51000;ESTABLISHED;sshd;Norway;\n"
              "23:59:58;Changed;TCP;10.0.0.1;22;www.example.no;51000;FIN_WAIT1;sshd;Norway;\n"
              "23:59:58;Removed;TCP;10.0.0.1;22;192.0.2.7;51000;N/A; ;Norway;\n"
              "23:59:58;Added;UDP;::1;53;0.0.0.0;0;LISTEN; ;;\n");
}

TEST_F(ConnectionLogTest, TheWriterFollowsMidnightAndTheNewMonth) {
    // Start runs the writer thread, so lines reach the sink while the test goes on.
    log.Start();
    CConnection tcp = rulestest::SampleTcp();
    log.OnConnectionAdded(tcp);
    now += 2;  // 00:00:00 on the first of February
    log.OnConnectionClosed(tcp);
    // This moves one more day forward, to 2 February, so the three events fall into three day
    // files across two month folders.
    now += 24 * 3600;
    log.OnConnectionAdded(tcp);
    // WaitFor blocks until the sink holds three records. This orders the file checks after the
    // writer's work.
    EXPECT_EQ(sink.WaitFor(3), (std::vector<std::string>{"Jan-31-26.csv 0", "Feb-01-26.csv 2", "Feb-02-26.csv 0"}));
    // The line written at 00:00:00 lands in February's file, so the day file is chosen from the
    // event's own time.
    EXPECT_EQ(Day("2026-February", "Feb-01-26.csv").substr(0, 9), "00:00:00;");

    // The log manager's view: months and days oldest first.
    const std::vector<CLogMonth> months = ListLogMonths(log.GetFolder());
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].folder, "2026-January");
    EXPECT_EQ(months[1].folder, "2026-February");
    EXPECT_EQ(months[1].files, (std::vector<std::string>{"Feb-01-26.csv", "Feb-02-26.csv"}));
    // Today follows the injected clock, not the wall clock.
    EXPECT_EQ(log.Today().file, "Feb-02-26.csv");

    // A month deleted while logging runs is made again by the next line.
    EXPECT_TRUE(DeleteLogPath(log.GetFolder() + "/2026-February"));
    EXPECT_EQ(ListLogMonths(log.GetFolder()).size(), 1u);
    // The writer makes the month folder again before appending. WaitFor(4) makes sure that has
    // happened before listing.
    log.OnConnectionAdded(tcp);
    EXPECT_EQ(sink.WaitFor(4).size(), 4u);
    EXPECT_EQ(ListLogMonths(log.GetFolder()).size(), 2u);
}

TEST_F(ConnectionLogTest, ListenersShowNotAvailableForTheirRemoteEnd) {
    const CConnectionLogEntry entry{rulestest::SampleUdp(), kLogEventNew, now, {}};
    const std::vector<std::string> row = log.FormatRow(entry);
    // Columns are: time, event, protocol, local address, local port, remote host, remote port,
    // state, process, country.
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[5], "N/A");
    EXPECT_EQ(row[6], "N/A");
    // A value that names no event is shown as "N/A" rather than rejected.
    EXPECT_EQ(log.FormatRow({rulestest::SampleTcp(), 9, now, {}})[1], "N/A");  // an unknown event
}

// Values from outside (an executable's name, a name from the hosts file) can
// neither forge a line nor shift the columns of the one they are in.
TEST_F(ConnectionLogTest, NoValueCanSplitALineOrAField) {
    // A newline followed by a whole well-formed line would add a forged line if it were written
    // unescaped.
    const std::string forgery = "evil\n12:00:00;Added;TCP;10.9.9.9;22;forged.example;22;ESTABLISHED;x;y;";
    CConnection tcp = rulestest::SampleTcp();
    tcp.processName = forgery + "\r\\n";
    // Semicolons are the field separator, so unescaped they would shift every later column.
    names["192.0.2.7"] = "host;with;semis";
    log.OnConnectionAdded(tcp);
    log.~CConnectionLog();  // the flush writes the queue
    new (&log) CConnectionLog({dir.File(CConnectionLog::kFolderName), {}, {}, {}});

    const std::string path = LogDayPath(log.GetFolder(), {"2026-January", "Jan-31-26.csv"});
    // ReadLogFile undoes the escaping, so the values come back byte for byte in their own columns.
    const Lines lines = ReadLogFile(path);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 10u);
    EXPECT_EQ(lines[0][5], "host;with;semis");
    EXPECT_EQ(lines[0][8], forgery + "\r\\n");
    EXPECT_EQ(lines[0][9], "Norway");
}

TEST_F(ConnectionLogTest, ConnectionsPresentAtStartHaveTheirOwnEvent) {
    CConnection tcp = rulestest::SampleTcp();
    log.OnConnectionPresent(tcp);
    // FormatRow is a pure formatter; it writes nothing itself.
    EXPECT_EQ(log.FormatRow({tcp, kLogEventPresent, now, {}})[1], "Present");
    log.~CConnectionLog();
    new (&log) CConnectionLog({dir.File(CConnectionLog::kFolderName), {}, {}, {}});
    EXPECT_EQ(Day("2026-January", "Jan-31-26.csv").substr(0, 18), "23:59:58;Present;T");
}

TEST(LogFiles, ReadingKeepsEmptyFieldsAndOldLines) {
    testsupport::TempDir dir;
    // Written before values were escaped: a backslash before anything but
    // the four escaped characters stays as it is.
    dir.Write("day.csv", "10:00:00;New;TCP;;1.2.3.4;80; ;C:\\tmp\\a.exe;\r\n\n;;\nlast;\nno end");
    EXPECT_EQ(ReadLogFile(dir.File("day.csv")),
              (Lines{{"10:00:00", "New", "TCP", "", "1.2.3.4", "80", " ", "C:\\tmp\\a.exe"},
                     {"", ""},
                     {"last"},
                     {"no end"}}));
    // The second argument keeps only the last two rows.
    EXPECT_EQ(ReadLogFile(dir.File("day.csv"), 2), (Lines{{"last"}, {"no end"}}));
    EXPECT_TRUE(ReadLogFile(dir.File("missing.csv")).empty());
    std::filesystem::create_directories(dir.File("2025-May"));
    std::filesystem::create_directories(dir.File("2025-April"));
    std::filesystem::create_directories(dir.File("notes"));
    dir.Write("2025-May/May-10-25.csv", "");
    dir.Write("2025-May/May-09-25.csv", "");
    dir.Write("2025-May/readme.txt", "");
    // Month folders sort by date, so April comes before May. Folders that are not months come
    // after them. Files other than .csv are left out, and day files sort by date.
    const std::vector<CLogMonth> months = ListLogMonths(dir.Path());
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(months[0].folder, "2025-April");
    EXPECT_EQ(months[1].files, (std::vector<std::string>{"May-09-25.csv", "May-10-25.csv"}));
    EXPECT_EQ(months[2].folder, "notes");
}

}  // namespace
