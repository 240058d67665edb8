/*
 * Tests CReportWriter, which turns a list source into either an HTML page or tab-separated text
 * and can save the result to a file. FakeList supplies the columns and rows, and the fixture
 * builds the writer with a callable that always returns kReportTime. SetUp pins the time zone to
 * UTC, so the stamp in the page header is the same on every machine. Most tests compare GetOutput,
 * the in-memory text with LF line ends, against fixed markup, and check that the saved file holds
 * the same text with CRLF line ends. The remaining tests cover escaping, multi-line cells,
 * choosing the format by extension, the translated header, the UTF-8 marker, replacing an existing
 * file, and error codes.
 */
#include "app/ReportWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/Language.h"
#include "support/TempDir.h"

namespace {

// A list as a page would hand it over: columns already in display order.
struct FakeList : IReportSource {
    // The width is emitted as the width attribute of the column's header cell in HTML; text output
    // ignores it.
    struct Column {
        std::string title;
        int width;
    };
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
    // When true, line breaks inside cells and the heading become "<br />" followed by a newline in
    // HTML, as the multi-line test expects.
    bool multiLine = false;

    int ColumnCount() const override { return static_cast<int>(columns.size()); }
    // Every accessor uses at(), so a writer that asks for a column or row beyond the declared
    // shape throws out_of_range and fails the test.
    std::string ColumnTitle(int column) const override { return columns.at(column).title; }
    int ColumnWidth(int column) const override { return columns.at(column).width; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string CellText(int row, int column) const override { return rows.at(row).at(column); }
    bool MultiLineCells() const override { return multiLine; }
};

// The third column has an empty title, and the first row has an empty last cell. This checks that
// empty text becomes "&nbsp;" in HTML and an empty field in text.
FakeList ConnectionList()
{
    FakeList list;
    list.columns = {{"Protocol", 60}, {"Remote Host", 150}, {"", 40}};
    list.rows = {{"TCP", "example.net", ""}, {"UDP", "10.0.0.1", "53"}};
    return list;
}

// Thursday, October 18, 2012 at 19:23:49 UTC.
constexpr std::time_t kReportTime = 1350588229;

// The expected page head for the title "Connections" set in SetUp, with no heading yet. The first
// rule follows the header div on the same line.
const char* const kPageStart = R"html(<html>
  <head>
    <title>Connections</title>
    <style type="text/css">
      BODY { font-size: 12px; color: black; font-family: Tahoma, Verdana; }
      TABLE { border: black 1px solid; font-size: 12px; }
      TR.header { border: deepskyblue 1px solid; background-color: lightsteelblue; }
      TD { text-indent: 3px; }
    </style>
  </head>
  <body>
    <div><b>Report: Connections</b></div>
    <div>Generated on Thursday, October 18, 2012 at 19:23:49 by <a href="https://larkspur.example.org/">Larkspur</a></div>    <hr SIZE="2">
)html";

const char* const kPageEnd = R"html(
  </body>
</html>
)html";

// Shared by several tests. The empty title and the empty cell appear as "&nbsp;", and each row's
// cells are written without line breaks between them.
const char* const kConnectionTable = R"html(    <table cellspacing="2" cellpadding="2" border="1">
      <tr class="header">
        <td width=60><b>Protocol</b></td>
        <td width=150><b>Remote Host</b></td>
        <td width=40><b>&nbsp;</b></td>
      </tr>      <tr>
        <td>TCP</td>        <td>example.net</td>        <td>&nbsp;</td>      </tr>
      <tr>
        <td>UDP</td>        <td>10.0.0.1</td>        <td>53</td>      </tr>
    </table>
)html";

// Inserts '\r' before each '\n', matching what a save writes to disk. Text that already holds
// "\r\n" would gain a second '\r', so it is only applied to LF-only output.
std::string WithCrLf(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

class ReportWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Formatting uses local time, so the zone is forced to UTC. tzset must run afterwards, or
        // the C library keeps the zone it read earlier.
        setenv("TZ", "UTC", 1);
        tzset();
        // Every test starts with this title, which kPageStart expects.
        writer.SetTitle("Connections");
    }

    // The writer takes the report time from this callable rather than from the clock, which makes
    // the header stamp reproducible.
    CReportWriter writer {[] { return kReportTime; }};
    testsupport::TempDir folder;
};

TEST_F(ReportWriterTest, SavesOneListAsTheFixedPage)
{
    const FakeList list = ConnectionList();
    // SaveList returns 0 on success and -1 on failure; the failure case is covered by the
    // unwritable-path test.
    ASSERT_EQ(writer.SaveList(list, folder.File("NetStat.htm")), 0);

    // With no heading set, only these four spaces stand where the heading text and its second rule
    // appear in the parts test.
    const std::string expected = std::string(kPageStart) + "    " + kConnectionTable + kPageEnd;
    EXPECT_EQ(writer.GetOutput(), expected);
    // The file differs from GetOutput only in its CRLF line ends.
    EXPECT_EQ(folder.Read("NetStat.htm"), WithCrLf(expected));
}

TEST_F(ReportWriterTest, BuildsAReportFromParts)
{
    // The heading is written eight spaces deep on its own line after the header, followed by a
    // second rule.
    writer.SetHeading("eth0 (Intel 82574L)");
    const FakeList list = ConnectionList();
    FakeList empty;
    empty.columns = {{"Gateway", 120}};

    // The second argument selects HTML for each part. Parts are appended in call order, and Finish
    // closes the page.
    writer.AddList(list, true);
    writer.AddBreak(true);
    writer.AddHeading("Gateway:", true);
    // A list without rows still gets its header row; "</tr>" and "</table>" end up on one line, as
    // the expected text shows.
    writer.AddList(empty, true);
    // AddText turns "\r\n" into "<br>" plus a newline and adds no newline of its own, so
    // kPageEnd's leading newline ends the last line.
    writer.AddText("line one\r\nline two", true);
    writer.Finish(true);

    const std::string expected = std::string(kPageStart) +
        "        eth0 (Intel 82574L)\n"
        "    <hr SIZE=\"2\">\n" +
        kConnectionTable +
        "    <br>\n"
        "    Gateway:\n"
        "    <hr SIZE=\"2\">\n"
        "    <table cellspacing=\"2\" cellpadding=\"2\" border=\"1\">\n"
        "      <tr class=\"header\">\n"
        "        <td width=120><b>Gateway</b></td>\n"
        "      </tr>    </table>\n"
        "line one<br>\n"
        "line two" +
        kPageEnd;
    EXPECT_EQ(writer.GetOutput(), expected);
}

TEST_F(ReportWriterTest, EscapesEveryTextThatComesFromOutside)
{
    FakeList list;
    list.columns = {{"<i>Host</i>", 100}};
    // Every input here holds markup, an ampersand, quotes or a tab. Nothing is allowed to reach
    // the page unescaped.
    list.rows = {{"<b>evil</b>"}, {"<script>alert(\"x\")</script>"}, {"a & b"}, {"one\ttwo"}};
    writer.SetTitle("Routes & <Gateways>");
    writer.SetHeading("<img src=x onerror=alert(1)>");
    writer.AddList(list, true);
    writer.AddHeading("</table><script>", true);
    writer.AddText("Registrant: <a href=\"http://x\">x</a>", true);
    writer.Finish(true);
    const std::string& page = writer.GetOutput();

    // None of the raw markup from the inputs may appear anywhere in the page.
    for (const char* markup : {"<i>", "<b>evil", "<script", "<img", "</table><", "<a href=\"http://x"})
        EXPECT_EQ(page.find(markup), std::string::npos) << markup;
    // Each input must appear in its escaped form: ampersand, angle brackets and double quotes
    // become entities. A tab in a cell turns into the spaces shown in the expected cell.
    for (const char* escaped : {"<title>Routes &amp; &lt;Gateways&gt;</title>",
                                "<b>Report: Routes &amp; &lt;Gateways&gt;</b>",
                                "<td width=100><b>&lt;i&gt;Host&lt;/i&gt;</b></td>",
                                "<td>&lt;b&gt;evil&lt;/b&gt;</td>",
                                "<td>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;</td>",
                                "<td>a &amp; b</td>",
                                "<td>one  two</td>",
                                "    &lt;img src=x onerror=alert(1)&gt;\n",
                                "    &lt;/table&gt;&lt;script&gt;\n",
                                "Registrant: &lt;a href=&quot;http://x&quot;&gt;x&lt;/a&gt;"})
        EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
}

TEST_F(ReportWriterTest, MultiLineListsBreakCellsIntoLines)
{
    FakeList answers;
    answers.multiLine = true;
    answers.columns = {{"Name", 90}, {"Data", 200}};
    // The cell holds "\r\n", while the heading below holds a bare "\n". Both come out as "<br />"
    // plus a newline.
    answers.rows = {{"example.net", "mail.example.net\r\npreference 10"}};
    writer.SetHeading("Domain: example.net\nServer: 127.0.0.1");
    writer.AddList(answers, true);
    writer.Finish(true);

    const std::string expected = std::string(kPageStart) +
        "        Domain: example.net<br />\n"
        "Server: 127.0.0.1\n"
        "    <hr SIZE=\"2\">\n"
        "    <table cellspacing=2 cellpadding=2 border=1>\n"
        "      <tr class=\"header\">\n"
        "        <td width=90><b>Name</b></td>\n"
        "        <td width=200><b>Data</b></td>\n"
        "      </tr>      <tr>\n"
        "        <td>example.net</td>        <td>mail.example.net<br />\n"
        "preference 10</td>      </tr>\n"
        "    </table>\n" +
        kPageEnd;
    EXPECT_EQ(writer.GetOutput(), expected);
}

TEST_F(ReportWriterTest, OtherFileNamesGetATabSeparatedText)
{
    FakeList list = ConnectionList();
    list.rows.push_back({"TCP", "two\nlines", "a\tb"});
    writer.SetHeading("Ping <example.net>");

    // Only the last extension decides the format, so ".Csv", a double ".htm.txt" and a missing
    // extension all produce text.
    for (const char* name : {"report.txt", "report", "REPORT.Csv", "report.htm.txt"}) {
        ASSERT_EQ(writer.SaveList(list, folder.File(name)), 0) << name;
        // In text, the heading is written unescaped on the first line, followed by the titles and
        // the cells joined by tabs. The empty last title leaves a trailing tab. Inside a cell, a
        // newline or a tab becomes a single space, so "a\tb" cannot break the columns.
        EXPECT_EQ(writer.GetOutput(),
                  "Ping <example.net>\n"
                  "Protocol\tRemote Host\t\n"
                  "TCP\texample.net\t\n"
                  "UDP\t10.0.0.1\t53\n"
                  "TCP\ttwo lines\ta b\n") << name;
        EXPECT_EQ(folder.Read(name), WithCrLf(writer.GetOutput())) << name;
    }
}

TEST_F(ReportWriterTest, PartsOfATextReport)
{
    FakeList list;
    list.columns = {{"Address", 100}};
    list.rows = {{"10.0.0.1"}};
    // False selects text. The list gives its title line and then its rows, with no heading line
    // because none was set.
    writer.AddList(list, false);
    writer.AddBreak(false);
    writer.AddHeading("Gateway:", false);
    writer.AddText("a\r\nb", false);
    writer.Finish(false);
    // In text, AddBreak adds an empty line and AddText turns "\r\n" into "\n" and ends its text
    // with a newline. Finish adds nothing.
    EXPECT_EQ(writer.GetOutput(), "Address\n10.0.0.1\n\nGateway:\na\nb\n");
}

TEST(ReportWriterPathTest, HtmlIsChosenByTheExtensionAlone)
{
    struct Case {
        const char* path;
        bool html;
    };
    // The check ignores case and looks only at the final extension of the file name. A directory
    // named ".htm" does not count, and neither do a trailing dot or ".htmx".
    for (const Case& c : std::vector<Case> {{"/tmp/Ping.htm", true},
                                            {"/tmp/Ping.HTM", true},
                                            {"Ping.html", true},
                                            {"Ping.HtMl", true},
                                            {"Ping.txt.htm", true},
                                            {"Ping.htm.txt", false},
                                            {"Ping.htmx", false},
                                            {"Ping", false},
                                            {"Ping.", false},
                                            {"/reports.htm/Ping", false}})
        EXPECT_EQ(CReportWriter::IsHtmlPath(c.path), c.html) << c.path;
}

TEST_F(ReportWriterTest, TimeStampUsesEnglishNamesAndLocalTime)
{
    // Day and month names stay English regardless of the loaded language, because the header text
    // is translated separately.
    EXPECT_EQ(CReportWriter::FormatTimeStamp(kReportTime), "Thursday, October 18, 2012 at 19:23:49");
    // In POSIX TZ syntax the offset is counted west-positive, so "UTC-2" is two hours ahead of UTC
    // and 19:23:49 becomes 21:23:49.
    setenv("TZ", "UTC-2", 1);
    tzset();
    EXPECT_EQ(CReportWriter::FormatTimeStamp(kReportTime), "Thursday, October 18, 2012 at 21:23:49");
}

TEST_F(ReportWriterTest, HeaderFollowsTheLoadedLanguage)
{
    const std::string languages = std::string(std::getenv("LARKSPUR_SOURCE_DIR")) + "/data/Language/";
    // The language is global state that the header reads. The page is captured first and English
    // is loaded again afterwards, so later tests still match kPageStart.
    ASSERT_TRUE(LoadLanguageFile(languages + "German.rc"));
    writer.SetTitle("Verbindungen <neu>");
    writer.AddList(ConnectionList(), true);
    writer.Finish(true);
    const std::string page = writer.GetOutput();
    LoadLanguageFile(languages + "English.rc");
    // Besides the translated words, the German header writes the stamp as day.month.year. The
    // custom title is still escaped.
    EXPECT_NE(page.find("<div><b>Bericht: Verbindungen &lt;neu&gt;</b></div>\n"
                        "    <div>Erstellt am 18.10.2012 um 19:23:49 von <a href="),
              std::string::npos)
        << page;
}

TEST_F(ReportWriterTest, NonAsciiHtmlIsMarkedAsUtf8)
{
    FakeList list;
    list.columns = {{"Host", 100}};
    // The host name holds non-ASCII bytes, which decide whether the marker is written.
    list.rows = {{"m\xC3\xBCnchen.example"}};
    ASSERT_EQ(writer.SaveList(list, folder.File("a.htm")), 0);
    ASSERT_EQ(writer.SaveList(list, folder.File("a.txt")), 0);
    ASSERT_EQ(writer.SaveList(ConnectionList(), folder.File("b.htm")), 0);

    // rfind(x, 0) == 0 tests for a prefix. Only an HTML page with non-ASCII text starts with the
    // three marker bytes.
    EXPECT_EQ(folder.Read("a.htm").rfind("\xEF\xBB\xBF<html>\r\n", 0), 0u);
    // Text files get no marker, even with the same non-ASCII cell.
    EXPECT_EQ(folder.Read("a.txt"), "Host\r\nm\xC3\xBCnchen.example\r\n");
    EXPECT_EQ(folder.Read("b.htm").rfind("<html>\r\n", 0), 0u);
}

TEST_F(ReportWriterTest, ReplacesAnExistingReportCompletelyKeepingItsPermissions)
{
    namespace fs = std::filesystem;
    // The old file is far larger than the new report, so any byte of it left past the new end
    // would show up in the comparison.
    folder.Write("NetStat.htm", std::string(100000, 'x'));
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(folder.File("NetStat.htm"), mode);

    const FakeList list = ConnectionList();
    ASSERT_EQ(writer.SaveList(list, folder.File("NetStat.htm")), 0);
    EXPECT_EQ(folder.Read("NetStat.htm"), WithCrLf(writer.GetOutput()));
    // The owner read-write, group read mode must carry over to the replacement file.
    EXPECT_EQ(fs::status(folder.File("NetStat.htm")).permissions(), mode);
}

TEST_F(ReportWriterTest, UnwritablePathsFailWithoutLeftovers)
{
    folder.Write("plain-file", "keep");
    std::filesystem::create_directory(folder.File("folder.htm"));
    struct Case {
        std::string path;
        int error;
    };
    const FakeList list = ConnectionList();
    // A missing parent gives ENOENT, a parent that is a plain file gives ENOTDIR, and a target
    // that is a directory gives EISDIR.
    for (const Case& c : std::vector<Case> {{folder.File("missing/NetStat.htm"), ENOENT},
                                            {folder.File("plain-file/NetStat.htm"), ENOTDIR},
                                            {folder.File("folder.htm"), EISDIR}}) {
        EXPECT_EQ(writer.SaveList(list, c.path), -1) << c.path;
        // GetLastErrorCode reports the errno value of the failed save.
        EXPECT_EQ(writer.GetLastErrorCode(), static_cast<uint32_t>(c.error)) << c.path;
    }
    EXPECT_EQ(folder.Read("plain-file"), "keep");

    // After the failures the folder must hold only what the test created: no partial or temporary
    // report files.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"folder.htm", "plain-file"}));

    // A later success clears the error.
    EXPECT_EQ(writer.SaveList(list, folder.File("ok.htm")), 0);
    EXPECT_EQ(writer.GetLastErrorCode(), 0u);
}

}  // namespace
