// The command-line front end on verbs of the test's own: formats, option
// parsing, help, exit statuses and the output file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/SettingsKeys.h"

#include "app/report/CommandReport.h"
#include "app/report/ReportCommand.h"
#include "app/report/ReportFormat.h"
#include "support/TempDir.h"

namespace {

using report::Document;
using report::Format;

// The connections list's shape with texts that try to break out of a field.
Document HostileTable()
{
    // The host name holds a comma, quotes and a line feed, the pid a space between digit groups,
    // the local port a service name, and the second row HTML tags and an empty pid.
    Document document;
    document.title = "Connections <now>";
    report::Section section;
    section.table.columns = {{"host_name", "Host name", false, 160}, {"pid", "PID", true, 55},
                             {"local_port", "Local port", true, 70}};
    section.table.rows = {{"a,b \"q\"\nforged,row", "12 345", "ssh"}, {"<b>x</b>", "", "443"}};
    document.sections.push_back(section);
    return document;
}

std::string Formatted(const Document& document, report::Format format)
{
    // A clock fixed at zero makes two formattings of the same document identical, which the
    // command-line tests rely on when comparing output.
    return report::FormatDocument(document, format, [] { return std::time_t(0); });
}

TEST(ReportFormatTest, HtmlAndTextAreWhatSaveReportWrites)
{
    const std::string html = Formatted(HostileTable(), Format::Html);
    // HTML starts with "<html>", ends lines with CRLF, escapes the title and cells, writes the
    // column width, and turns an empty cell into &nbsp;.
    EXPECT_EQ(html.rfind("<html>\r\n", 0), 0u);
    EXPECT_NE(html.find("<title>Connections &lt;now&gt;</title>\r\n"), std::string::npos);
    EXPECT_NE(html.find("<td width=160><b>Host name</b></td>"), std::string::npos);
    EXPECT_NE(html.find("<td>&lt;b&gt;x&lt;/b&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>&nbsp;</td>"), std::string::npos);  // the empty pid
    EXPECT_EQ(html.find("<b>x</b>"), std::string::npos);

    const std::string text = Formatted(HostileTable(), Format::Text);
    // Text output is tab-separated with CRLF line ends; the line feed inside a field becomes a
    // space, and HTML tags stay as written.
    EXPECT_EQ(text, "Host name\tPID\tLocal port\r\n"
                    "a,b \"q\" forged,row\t12 345\tssh\r\n"
                    "<b>x</b>\t\t443\r\n");
}

TEST(ReportFormatTest, CsvQuotesEveryFieldSoNoTextCanSplitARow)
{
    // Every field is quoted and inner quotes are doubled; the embedded line feed is written as
    // CRLF inside the quotes, and the empty pid becomes "".
    EXPECT_EQ(Formatted(HostileTable(), Format::Csv), "\"Host name\",\"PID\",\"Local port\"\r\n"
                                                    "\"a,b \"\"q\"\"\r\nforged,row\",\"12 345\",\"ssh\"\r\n"
                                                    "\"<b>x</b>\",\"\",\"443\"\r\n");
}

TEST(ReportFormatTest, JsonRowsAreObjectsWithNumbersAsNumbers)
{
    // A single section without a heading comes out as a bare array of row objects keyed by column
    // id; "12 345" becomes 12345, and an empty cell becomes null.
    const auto rows = nlohmann::json::parse(Formatted(HostileTable(), Format::Json));
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["host_name"], "a,b \"q\"\nforged,row");
    EXPECT_EQ(rows[0]["pid"], 12345);       // digit groups read as one number
    EXPECT_EQ(rows[0]["local_port"], "ssh");  // a service name stays text
    EXPECT_TRUE(rows[1]["pid"].is_null());
    EXPECT_EQ(rows[1]["local_port"], 443);
}

TEST(ReportFormatTest, SeveralSectionsKeepTheirHeadingsInEveryFormat)
{
    Document document = HostileTable();
    document.heading = "eth0";
    report::Section text;
    text.heading = "Answer";
    text.text = "line 1\nline \"2\"";
    document.sections.push_back(text);

    // With a heading and two sections, JSON becomes an object carrying title, heading and a
    // sections array, each section holding rows or text.
    const auto value = nlohmann::json::parse(Formatted(document, Format::Json));
    EXPECT_EQ(value["title"], "Connections <now>");
    EXPECT_EQ(value["heading"], "eth0");
    ASSERT_EQ(value["sections"].size(), 2u);
    EXPECT_EQ(value["sections"][0]["rows"][1]["local_port"], 443);
    EXPECT_EQ(value["sections"][1]["heading"], "Answer");
    EXPECT_EQ(value["sections"][1]["text"], "line 1\nline \"2\"");

    const std::string csv = Formatted(document, Format::Csv);
    // CSV separates sections with a blank line and writes the heading and each text line as a
    // quoted field.
    EXPECT_NE(csv.find("\r\n\r\n\"Answer\"\r\n\"line 1\"\r\n\"line \"\"2\"\"\"\r\n"), std::string::npos) << csv;

    const std::string html = Formatted(document, Format::Html);
    // HTML puts two <br> before a section heading, turns line feeds into <br> followed by CRLF,
    // and writes quotes as &quot;.
    EXPECT_NE(html.find("    <br>\r\n    <br>\r\n    Answer\r\n"), std::string::npos);
    EXPECT_NE(html.find("line 1<br>\r\nline &quot;2&quot;"), std::string::npos);
}

// A whois answer and a process name that try to drive the terminal: ESC
// (clear the screen, set the title), BEL, CSI as a lone byte and as U+009B,
// NUL and DEL. Valid UTF-8 whose bytes fall in 0x80-0x9F stays.
TEST(ReportFormatTest, TextAndCsvEscapeEveryControlByte)
{
    using namespace std::string_literals;
    // The s-suffix keeps the embedded NUL in the string. Each control byte is written as a
    // backslash and three decimal digits (ESC, 27, gives \027), and both bytes of the two-byte
    // form of U+009B are escaped, while the last two characters stay as valid UTF-8.
    const std::string hostile = "evil\x1b[2J\x1b]0;t\x07\x9b\xc2\x9b\0\x7fname \xe2\x80\xba\xe2\x82\xac"s;
    const std::string escaped = "evil\\027[2J\\027]0;t\\007\\155\\194\\155\\000\\127name \xe2\x80\xba\xe2\x82\xac";
    Document document;
    report::Section processes;
    processes.table.columns = {{"process", "Process", false, 100}};
    processes.table.rows = {{hostile}};
    report::Section whois;
    // A tab and CRLF survive as themselves, while the lone carriage return must be escaped.
    whois.text = "domain:\t" + hostile + "\r\nlone\rreturn\n";
    document.sections = {processes, whois};
    for (const Format format : {Format::Text, Format::Csv}) {
        const std::string out = Formatted(document, format);
        SCOPED_TRACE(out);
        // The hostile cell ends its line: in CSV right after the closing quote.
        EXPECT_NE(out.find(escaped + (format == Format::Csv ? "\"\r\n" : "\r\n")), std::string::npos);  // the cell
        EXPECT_NE(out.find("domain:\t" + escaped), std::string::npos);
        EXPECT_NE(out.find("lone\\013return"), std::string::npos);
        // The only bytes allowed in the output are tab, a line feed, a carriage return directly
        // before a line feed, and bytes from 0x20 upward other than DEL, so high bytes of valid
        // UTF-8 pass.
        for (size_t at = 0; at < out.size(); ++at) {
            const auto byte = static_cast<unsigned char>(out[at]);
            const bool lineBreak = byte == '\n' || (byte == '\r' && at + 1 < out.size() && out[at + 1] == '\n');
            EXPECT_TRUE(byte == '\t' || lineBreak || (byte >= 0x20 && byte != 0x7f)) << "byte " << int(byte) << " at " << at;
        }
    }
}

// ---- the command line -------------------------------------------------------

struct CommandRun {
    int status = -1;
    std::string out, err;
};

class ReportCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The verb takes "--count" with a value and "--fast" as a flag. The handler captures this,
        // so each test sets status and failure before calling Command and reads the parsed
        // arguments back from seen.
        report::RegisterVerb({"fake", "HOST [PORT]", "a verb of the test",
                              {{"--count", "N", "how many"}, {"--fast", "", "a flag"}},
                              [this](const report::Arguments& args, Document& out, std::string& error) {
                                  seen = args;
                                  out = HostileTable();
                                  error = failure;
                                  return status;
                              }});
    }

    CommandRun Command(std::vector<std::string> words)
    {
        std::ostringstream out, err;
        report::CommandLineHooks hooks;
        // A preparation that always succeeds and a fixed clock let the output be compared with
        // Formatted, without language files or settings.
        hooks.prepare = [](std::string&) { return true; };
        hooks.clock = [] { return std::time_t(0); };
        // Output and errors go into the string streams, not the console.
        const int code = report::RunCommandLine(words, out, err, hooks);
        return {code, out.str(), err.str()};
    }

    report::Arguments seen;
    int status = report::kExitOk;
    std::string failure;
    testsupport::TempDir folder;
};

TEST_F(ReportCommandTest, BadWordsEndWithStatusTwoAndAReason)
{
    const struct {
        std::vector<std::string> words;
        const char* reason;
    } cases[] = {
        {{"report"}, "missing VERB"},
        {{"report", "nosuch"}, "unknown verb 'nosuch'"},
        {{"frobnicate"}, "unknown command"},
        {{"report", "fake", "h", "--bogus"}, "unknown option '--bogus'"},
        {{"report", "fake", "h", "--count"}, "'--count' needs a value"},
        {{"report", "fake", "h", "--fast=1"}, "takes no value"},
        {{"report", "fake", "h", "--format", "xml"}, "unknown format 'xml'"},
        {{"report", "fake"}, "missing HOST [PORT]"},
        {{"report", "fake", "h", "1", "2"}, "unexpected argument '2'"},
        {{"report", "fake", "h", "-o"}, "'-o' needs a value"},
    };
    // Every bad command line must end with the usage status, a reason and a pointer to --help on
    // the error stream, and nothing on standard output.
    for (const auto& c : cases) {
        const CommandRun run = Command(c.words);
        EXPECT_EQ(run.status, report::kExitUsage) << c.reason;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos);
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(ReportCommandTest, ErrorsThatEchoInputEscapeControlBytes)
{
    CommandRun run = Command({"report", "fake", "h", "--\x1b]0;owned\x07"});
    EXPECT_EQ(run.status, report::kExitUsage);
    // The echoed option is escaped the same way as text output.
    EXPECT_NE(run.err.find("unknown option '--\\027]0;owned\\007'"), std::string::npos) << run.err;

    // The verb's status passes straight through, and its error text is escaped too.
    status = report::kExitFailed;
    failure = "no such domain: x\x1b[2J\x9b";
    run = Command({"report", "fake", "h"});
    EXPECT_EQ(run.status, report::kExitFailed);
    EXPECT_NE(run.err.find("no such domain: x\\027[2J\\155"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

TEST_F(ReportCommandTest, OptionsReachTheVerbInBothSpellings)
{
    // Both "--count=4" and "--count" forms are accepted; "--" ends the options, so "-7" stays
    // positional.
    const CommandRun run = Command({"report", "fake", "host", "--count=4", "--fast", "--", "-7"});
    ASSERT_EQ(run.status, report::kExitOk) << run.err;
    EXPECT_EQ(seen.positional, (std::vector<std::string>{"host", "-7"}));
    EXPECT_EQ(seen.Get("--count"), "4");
    EXPECT_TRUE(seen.Has("--fast"));
    EXPECT_EQ(run.out, Formatted(HostileTable(), Format::Text));  // txt by default
}

TEST_F(ReportCommandTest, HelpListsVerbsAndOptions)
{
    // Both the top-level and the "report" help list the verb with its description and the shared
    // --format option; help for one verb shows its usage line and option value names.
    for (const auto& words : {std::vector<std::string>{"--help"}, {"report", "--help"}}) {
        const CommandRun run = Command(words);
        EXPECT_EQ(run.status, report::kExitOk);
        EXPECT_NE(run.out.find("fake"), std::string::npos);
        EXPECT_NE(run.out.find("a verb of the test"), std::string::npos);
        EXPECT_NE(run.out.find("--format"), std::string::npos);
    }
    const CommandRun verb = Command({"report", "fake", "--help"});
    EXPECT_EQ(verb.status, report::kExitOk);
    EXPECT_NE(verb.out.find("Usage: larkspur report fake HOST [PORT]"), std::string::npos) << verb.out;
    EXPECT_NE(verb.out.find("--count N"), std::string::npos);
}

TEST_F(ReportCommandTest, OutputFileIsWrittenOnlyWhenTheVerbSucceeds)
{
    const std::string path = folder.File("NetStat.htm");
    CommandRun run = Command({"report", "fake", "h", "-o", path});  // .htm: html without --format
    ASSERT_EQ(run.status, report::kExitOk) << run.err;
    // With -o set, the document goes to the file and nothing goes to standard output.
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(folder.Read("NetStat.htm"), Formatted(HostileTable(), Format::Html));

    // A failed verb leaves the existing file exactly as it was.
    status = report::kExitFailed;
    failure = "no answer from the server";
    run = Command({"report", "fake", "h", "--format", "csv", "-o", path});
    EXPECT_EQ(run.status, report::kExitFailed);
    EXPECT_NE(run.err.find("no answer from the server"), std::string::npos);
    EXPECT_EQ(folder.Read("NetStat.htm"), Formatted(HostileTable(), Format::Html));  // untouched

    // A usage status from the verb also means no file is created.
    status = report::kExitUsage;
    failure = "--count must be positive";
    run = Command({"report", "fake", "h", "-o", folder.File("new.txt")});
    EXPECT_EQ(run.status, report::kExitUsage);
    EXPECT_NE(run.err.find("--count must be positive"), std::string::npos);
    EXPECT_FALSE(std::ifstream(folder.File("new.txt")).good());
}

TEST_F(ReportCommandTest, AnUnwritableOutputIsAFailure)
{
    // The parent folders do not exist, so the write fails.
    const CommandRun run = Command({"report", "fake", "h", "-o", folder.File("missing/folder/out.txt")});
    EXPECT_EQ(run.status, report::kExitFailed);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos);
}

TEST_F(ReportCommandTest, AnOutputThroughALinkAnotherUserPlacedIsRefused)
{
    // lchown to another user needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
    std::filesystem::create_directory(folder.File("shared"));
    // A world-writable sticky folder, where any user may place a link.
    chmod(folder.File("shared").c_str(), 01777);
    folder.Write("secret", "root's own");
    const std::string link = folder.File("shared/whois.txt");
    std::filesystem::create_symlink(folder.File("secret"), link);
    // The link belongs to uid 65534, not to the user running the command; the run must refuse it,
    // and the link's target keeps its content.
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    const CommandRun run = Command({"report", "fake", "h", "-o", link});
    EXPECT_EQ(run.status, report::kExitFailed);
    EXPECT_NE(run.err.find("could have been placed by another user"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Read("secret"), "root's own");
}

TEST_F(ReportCommandTest, AFailedPreparationStopsBeforeTheVerb)
{
    std::ostringstream out, err;
    report::CommandLineHooks hooks;
    hooks.prepare = [](std::string& error) {
        error = "cannot load a language file";
        return false;
    };
    // A preset value that the verb would overwrite, showing whether it ran.
    seen.positional = {"untouched"};
    EXPECT_EQ(report::RunCommandLine({"report", "fake", "h"}, out, err, hooks), report::kExitFailed);
    EXPECT_EQ(seen.positional, std::vector<std::string>{"untouched"});
    EXPECT_NE(err.str().find("cannot load a language file"), std::string::npos);
}

TEST(ReportRunTest, SettingsAreReadButNeverWritten)
{
    testsupport::TempDir data;
    // The data folder is redirected to the temporary folder, replacing any earlier value.
    setenv("LARKSPUR_DATA_DIR", data.Path().c_str(), 1);
    std::string error;
    report::PrepareReportRun(error);  // no language files beside the test: that part fails
    // No settings file existed, and none is created.
    EXPECT_FALSE(std::filesystem::exists(data.File("Larkspur.xml")));

    const std::string malformed = "<Larkspur><NetStat><ConvertPort>0</Conv";
    data.Write("Larkspur.xml", malformed);
    report::PrepareReportRun(error);
    // Malformed XML is left byte for byte.
    EXPECT_EQ(data.Read("Larkspur.xml"), malformed);

    const std::string settings = "<Larkspur><NetStat><ConvertPort>0</ConvertPort></NetStat></Larkspur>";
    data.Write("Larkspur.xml", settings);
    report::PrepareReportRun(error);
    EXPECT_EQ(AppSettings().NetStat.ConvertPort.Get(), 0);
    // Values are read, as ConvertPort shows, but writes are refused and the file stays unchanged.
    EXPECT_FALSE(CXmlSettings::GetInstance().WriteInt("NetStat", "Refresh", 5));
    EXPECT_EQ(data.Read("Larkspur.xml"), settings);
    // Unset so later tests do not find the redirected data folder.
    unsetenv("LARKSPUR_DATA_DIR");
}

}  // namespace
