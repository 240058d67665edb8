// The ARP log: its lines, day and month files from an injected clock, the
// writer thread, and a damaged day file that is kept and read back.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/Language.h"
#include "arp/ArpLog.h"
#include "support/LogSinkRecorder.h"
#include "support/TempDir.h"

namespace {

// Hardware is 02-1A-2B-3C-4D-<lastByte>, and hostName is empty unless given, so log lines put the
// address in the name column.
CArpEntry Entry(const char* address, uint8_t lastByte, std::string hostName = {}) {
    CArpEntry entry;
    entry.address = CIpAddress::FromIpv4(inet_addr(address));
    entry.hardwareLength = 6;
    entry.hardware = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, lastByte};
    entry.hostName = std::move(hostName);
    return entry;
}

class ArpLogTest : public testing::Test {
protected:
    // The fixed TZ makes the injected clock's seconds fall on the same local day and time on every
    // machine. A missing LARKSPUR_SOURCE_DIR or a failed language load fails the suite setup.
    static void SetUpTestSuite() {
        setenv("TZ", "TST-02", 1);  // a fixed zone that needs no time zone data
        tzset();
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }

    // The sink records what the writer reports after writing each line.
    ArpLogTest() { log->SetSink(&sink); }

    // Reads the whole day file as raw bytes; a missing file reads as an empty string.
    std::string File(const CLogDay& day) const {
        std::ifstream in(LogDayPath(folder, day), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::LogSinkRecorder<IArpLogSink, CArpLogEntry> sink;
    testsupport::TempDir dir;
    std::string folder = dir.File(CArpLog::kFolderName);
    // Atomic because the writer thread calls the clock after Start while the test thread moves
    // `now` forward. The lines show it starts at 23:59:58 on 31 January.
    std::atomic<int64_t> now{testsupport::kLastSecondsOfJanuary};
    // The log's clock reads `now`, so the test alone decides which day and month file each line
    // goes to.
    std::unique_ptr<CArpLog> log = std::make_unique<CArpLog>(CArpLogOptions{folder, [this] { return now.load(); }, {}});
};

// An event code the log has no word for (7 here) is written as "N/A".
TEST_F(ArpLogTest, EveryEventIsALineWithTheAddressStandingInForAMissingName) {
    CArpEntry entry = Entry("192.168.1.9", 0x09);
    log->Add(entry, kArpLogAdded);
    entry.hostName = "printer.lan";
    entry.hardware[5] = 0xEE;
    log->Add(entry, kArpLogChanged);
    log->Add(entry, kArpLogRemoved);
    log->Add(entry, 7);
    // Not started: the destructor writes what is queued.
    log.reset();
    // Without Start the writer never runs, so nothing reaches the sink even though the file is
    // written.
    EXPECT_TRUE(sink.written.empty());
    EXPECT_EQ(File({"2026-January", "Jan-31-26.csv"}),
              "23:59:58;Added;192.168.1.9;192.168.1.9;02-1A-2B-3C-4D-09;\n"
              "23:59:58;Changed;192.168.1.9;printer.lan;02-1A-2B-3C-4D-EE;\n"
              "23:59:58;Removed;192.168.1.9;printer.lan;02-1A-2B-3C-4D-EE;\n"
              "23:59:58;N/A;192.168.1.9;printer.lan;02-1A-2B-3C-4D-EE;\n");
}

// Both IPv4 address and MAC of the entry are replaced only in the address field, so every line
// shares the same hardware column.
TEST_F(ArpLogTest, Ipv6LinesWriteTheAddressInItsShortForm) {
    // Upper-case digits, leading zeros and the longer of two zero runs as the kernel never writes them.
    for (const char* written : {"2001:0DB8:0:0:1:0:0:1", "FE80:0000:0000:0000:0000:0000:0000:0001"}) {
        CArpEntry entry = Entry("10.0.0.1", 0x01);
        entry.address = *CIpAddress::Parse(written);
        log->Add(entry, kArpLogAdded);
    }
    log.reset();
    EXPECT_EQ(File({"2026-January", "Jan-31-26.csv"}),
              "23:59:58;Added;2001:db8::1:0:0:1;2001:db8::1:0:0:1;02-1A-2B-3C-4D-01;\n"
              "23:59:58;Added;fe80::1;fe80::1;02-1A-2B-3C-4D-01;\n");
}

// The semicolons and newline inside the name must not split the row: ReadLogFile gives back five
// fields.
TEST_F(ArpLogTest, AHostNameWithSeparatorsReadsBackAsOneField) {
    log->Add(Entry("10.0.0.1", 1, "evil;name\nwith;breaks"), kArpLogAdded);
    log.reset();
    const auto rows = ReadLogFile(LogDayPath(folder, {"2026-January", "Jan-31-26.csv"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"23:59:58", "Added", "10.0.0.1", "evil;name\nwith;breaks",
                                                 "02-1A-2B-3C-4D-01"}));
}

// After Start, a writer thread writes the lines and reports each to the sink in order.
TEST_F(ArpLogTest, TheWriterFollowsMidnightIntoTheNewDayAndMonth) {
    log->Start();
    const CArpEntry entry = Entry("192.168.1.9", 9);
    log->Add(entry, kArpLogAdded);
    // 23:59:58 + 2 s is midnight, and Today follows the clock at once, before any line is written.
    now += 2;  // 00:00:00 on the first of February
    EXPECT_EQ(log->Today(), (CLogDay{"2026-February", "Feb-01-26.csv"}));
    log->Add(entry, kArpLogRemoved);
    // One full day later: 2 February, a second file in the February folder.
    now += 24 * 3600;
    log->Add(entry, kArpLogAdded);
    EXPECT_EQ(sink.WaitFor(3), (std::vector<std::string>{"Jan-31-26.csv 0", "Feb-01-26.csv 2", "Feb-02-26.csv 0"}));
    EXPECT_EQ(File({"2026-February", "Feb-01-26.csv"}).substr(0, 17), "00:00:00;Removed;");
    // Months come back in calendar order, each with its day files in order.
    const std::vector<CLogMonth> months = ListLogMonths(folder);
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].files, (std::vector<std::string>{"Jan-31-26.csv"}));
    EXPECT_EQ(months[1].files, (std::vector<std::string>{"Feb-01-26.csv", "Feb-02-26.csv"}));

    // The log folder deleted while the month runs is made again by the next line.
    std::filesystem::remove_all(folder);
    // The next line recreates both the log folder and the month folder. The February 2 file then
    // holds only this line.
    log->Add(entry, kArpLogChanged);
    EXPECT_EQ(sink.WaitFor(4).size(), 4u);
    EXPECT_EQ(File({"2026-February", "Feb-02-26.csv"}), "00:00:00;Changed;192.168.1.9;192.168.1.9;02-1A-2B-3C-4D-09;\n");
}

TEST_F(ArpLogTest, ADamagedDayFileIsKeptAndReadAsFarAsItIsValid) {
    // A good line, a line cut off by a crash, stray bytes.
    static const char kDamaged[] = "10:00:00;Added;10.0.0.1;10.0.0.1;02-00-00-00-00-01;\n"
                                   "10:00:01;Cha\x00\xff";
    // sizeof minus one keeps every byte, including the embedded NUL that a plain C-string
    // constructor would stop at.
    const std::string damaged(kDamaged, sizeof kDamaged - 1);
    std::filesystem::create_directories(folder + "/2026-January");
    std::ofstream(LogDayPath(folder, {"2026-January", "Jan-31-26.csv"}), std::ios::binary) << damaged;
    log->Start();
    log->Add(Entry("10.0.0.2", 2), kArpLogAdded);
    ASSERT_EQ(sink.WaitFor(1).size(), 1u);
    const std::string file = File({"2026-January", "Jan-31-26.csv"});
    EXPECT_EQ(file.substr(0, damaged.size()), damaged);  // nothing of it overwritten
    const auto rows = ReadLogFile(LogDayPath(folder, {"2026-January", "Jan-31-26.csv"}));
    // The good line, the cut line (read as far as its first field) and the new line, which starts
    // a row of its own after the stray bytes.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], "10.0.0.1");
    EXPECT_EQ(rows[1][0], "10:00:01");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"23:59:58", "Added", "10.0.0.2", "10.0.0.2", "02-1A-2B-3C-4D-02"}));
}

}  // namespace
