/*
 * Tests the update check's pure helpers using fixed input and exact expected output, with no
 * network. Together they cover the path a check takes: the request is built, the answer is cut at
 * its XML declaration and parsed, its build is compared with the program version, and the message
 * and download address are composed. The schedule test decides when a check starts.
 */
#include <gtest/gtest.h>

#include "app/UpdateChecker.h"
#include "app/Version.h"

TEST(UpdateVersion, ComparesCodeUnitByCodeUnit) {
    struct Case {
        const char* server;
        bool newer;
    } cases[] = {
        {"3.5.0", false},   {"3.5.1", true},  {"3.10.0", false}, {"3.6", true},
        {"3.5", false},     {"3.5.0.1", true}, {"4", true},      {"", false},
        {"3.4.9", false},   {"3.5.0a", true},
        // U+FF10 is one unit above any ASCII digit; U+10000 is a surrogate pair
        // (0xD800...), below U+FF10 in UTF-16 although above it in UTF-8.
        {"3.5.\xEF\xBC\x90", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(c.server, kProgramVersion), c.newer) << c.server;
    EXPECT_FALSE(IsNewerVersion("3.5.\xF0\x90\x80\x80", "3.5.\xEF\xBC\x90"));
}

// A space before a dash becomes CRLF, and a newline together with the whitespace after it becomes
// one CRLF, so each dash item gets its own line.
TEST(UpdateChanges, PreparesLinesForTheDialog) {
    EXPECT_EQ(PrepareChangesText("Fixed A. -Fixed B"), "Fixed A.\r\n-Fixed B");
    EXPECT_EQ(PrepareChangesText("- one\n\t- two. - three"), "- one\r\n- two.\r\n- three");
    EXPECT_EQ(PrepareChangesText(""), "");
    EXPECT_EQ(PrepareChangesText("a. -b. -c"), "a.\r\n-b.\r\n-c");
}

// Every line, including the empty closing one, ends in CRLF, and the User-Agent line carries the
// program version.
TEST(UpdateRequest, IsOneHttp10BlockWithCrLfLines) {
    EXPECT_EQ(BuildVersionRequest("updates.example", kProductNumber),
              "GET /cgi-bin/version.cgi?id=1 HTTP/1.0\r\n"
              "Host: updates.example\r\n"
              "Accept: text/*\r\n"
              "User-Agent: Larkspur 3.5.0\r\n"
              "\r\n");
}

TEST(UpdateAnswer, StartsAtTheXmlDeclaration) {
    EXPECT_EQ(ExtractVersionAnswer("HTTP/1.0 404 Not Found\r\n\r\n<?xml version=\"1.0\"?><a/>"),
              "<?xml version=\"1.0\"?><a/>");
    // Without the declaration there is no answer, even with status 200, and only the double-quoted
    // form of the declaration counts.
    EXPECT_FALSE(ExtractVersionAnswer("HTTP/1.0 200 OK\r\n\r\n<Larkspur/>"));
    EXPECT_FALSE(ExtractVersionAnswer("<?xml version='1.0'?><Larkspur/>"));
}

// Empty elements give empty strings, while a wrong root, a missing element, truncated XML or empty
// input gives no answer.
TEST(UpdateAnswer, NeedsRootAndAllThreeElements) {
    auto answer = ParseVersionAnswer(
        "<?xml version=\"1.0\"?><Larkspur><Version>3.6 beta</Version><Build>3.6.0</Build>"
        "<Changes>Fixed A. -Fixed B</Changes></Larkspur>");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->version, "3.6 beta");
    EXPECT_EQ(answer->build, "3.6.0");
    EXPECT_EQ(answer->changes, "Fixed A. -Fixed B");

    auto empty = ParseVersionAnswer(
        "<?xml version=\"1.0\"?><Larkspur><Version/><Build>3.6.0</Build><Changes/></Larkspur>");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->changes, "");

    for (const char* broken : {
             "<?xml version=\"1.0\"?><Other><Version/><Build/><Changes/></Other>",
             "<?xml version=\"1.0\"?><Larkspur><Version/><Build/></Larkspur>",
             "<?xml version=\"1.0\"?><Larkspur><Version>",
             ""}) {
        EXPECT_FALSE(ParseVersionAnswer(broken)) << broken;
    }
}

TEST(UpdateMessage, JoinsBothPartsAndFormatsOnlyTheVersion) {
    VersionAnswer answer{"3.6", "3.6.0", "Fixed A. -Fixed B"};
    // $(app) is replaced in the first text and only the second is formatted, with %% becoming %; a
    // blank CRLF line joins the two, and the prepared changes follow after one CRLF.
    EXPECT_EQ(BuildUpdateMessage("A new $(app) is out.", "Version %s (100%%):", "Larkspur", answer),
              "A new Larkspur is out.\r\n\r\nVersion 3.6 (100%):\r\nFixed A.\r\n-Fixed B");
    // Stray conversions in a language text are shown, never interpreted.
    EXPECT_EQ(FormatOneArgument("%d %s %s %n%", "x"), "%d x %s %n%");
    EXPECT_EQ(FormatOneArgument("no argument", "x"), "no argument");
}

TEST(UpdateMessage, DownloadAddressIsWebSiteAndPath) {
    // The request's path, with update= in place of id=, is appended to the site.
    EXPECT_EQ(BuildDownloadAddress("https://vendor.example", kProductNumber),
              "https://vendor.example/cgi-bin/version.cgi?update=1");
}

TEST(UpdateSchedule, DueAfterWholeIntervalDays) {
    constexpr int64_t now = 1350000000;
    constexpr uint32_t hour = 3600, day = 86400;
    struct Case {
        bool enabled;
        int interval;
        uint32_t lastCheck;
        bool running;
        UpdateScheduleAction action;
    } cases[] = {
        {false, 1, 0, false, UpdateScheduleAction::StopTimer},
        {true, 1, 0, false, UpdateScheduleAction::StartCheck},
        {true, 3, now - 3 * day + hour, false, UpdateScheduleAction::Wait},
        {true, 3, now - 3 * day, false, UpdateScheduleAction::StartCheck},
        {true, 1, 0, true, UpdateScheduleAction::Wait},
        {true, 1, now + day, false, UpdateScheduleAction::Wait},  // clock set back
    };
    // A lastCheck of 0 is due at once; with interval 3, exactly three days is due but an hour
    // short waits; a running check and a lastCheck in the future also wait.
    for (const Case& c : cases)
        EXPECT_EQ(DecideUpdateCheck(c.enabled, c.interval, c.lastCheck, now, c.running), c.action)
            << c.interval << " " << c.lastCheck;
    // An hour after "2 days 23 hours" the check is due.
    EXPECT_EQ(DecideUpdateCheck(true, 3, now - 3 * day + hour, now + hour, false),
              UpdateScheduleAction::StartCheck);
}
