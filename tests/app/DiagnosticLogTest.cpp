// The diagnostic log: line layout, truncation at configuration, silence on
// every failure.
#include "app/DiagnosticLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// What a line should look like for a name of at most 36 characters.
std::string Line(const std::string& name, const std::string& message)
{
    // For example, "Run" gets 33 spaces to reach 36 characters and then one blank, so every
    // message starts at the same column.
    return name + std::string(36 - name.size(), ' ') + " " + message + "\n";
}

// TearDown switches logging off so that no later test writes into this test's folder. `dir` is
// declared before `path` because members are initialised in declaration order and `path` needs it.
class DiagnosticLogTest : public ::testing::Test {
protected:
    void TearDown() override { ConfigureLog("", false); }
    testsupport::TempDir dir;
    std::string path = dir.File("larkspur.log");
};

TEST_F(DiagnosticLogTest, LineIsNamePaddedTo36ThenBlankThenFormattedMessage)
{
    ConfigureLog(path, true);
    Log("CRoutePage::OnRefresh", "  exception: %u", 1168u);
    Log("CLarkspurDlg::OnInitDialog", "Set active tool: %d", 3);
    // A name longer than 36 characters gets no padding, only the single separating blank.
    Log("CQuillConnectTable::RefreshExtendedTable", "# Done.");  // 40 characters
    // An empty name still gets 36 spaces and the blank.
    Log("", "%s", "");

    const std::string expected = Line("CRoutePage::OnRefresh", "  exception: 1168") +
                                 Line("CLarkspurDlg::OnInitDialog", "Set active tool: 3") +
                                 "CQuillConnectTable::RefreshExtendedTable # Done.\n" +
                                 Line("", "");
    EXPECT_EQ(dir.Read("larkspur.log"), expected);
}

TEST_F(DiagnosticLogTest, ConfiguringTruncatesSoOnlyTheLatestRunRemains)
{
    ConfigureLog(path, true);
    Log("Run", "first");
    // Configuring again empties the file before any new line is written.
    ConfigureLog(path, true);
    EXPECT_EQ(dir.Read("larkspur.log"), "");
    Log("Run", "second");
    EXPECT_EQ(dir.Read("larkspur.log"), Line("Run", "second"));
}

TEST_F(DiagnosticLogTest, DisabledOrPathlessLogTouchesNothing)
{
    dir.Write("larkspur.log", "kept\n");
    ConfigureLog(path, false);
    Log("A::B", "dropped");
    EXPECT_EQ(dir.Read("larkspur.log"), "kept\n");

    ConfigureLog("", true);  // enabled without a path switches logging off
    Log("A::B", "dropped");
    EXPECT_EQ(dir.Read("larkspur.log"), "kept\n");

    // A disabled log must not even create its file.
    const std::string other = dir.File("never.log");
    ConfigureLog(other, false);
    Log("A::B", "dropped");
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(DiagnosticLogTest, UnwritablePathsAreSilent)
{
    const std::string missingFolder = dir.File("no-such-folder/larkspur.log");
    // The folder is not created either; the lost line raises no error.
    ConfigureLog(missingFolder, true);
    Log("A::B", "lost %d", 1);
    EXPECT_FALSE(std::filesystem::exists(missingFolder));

    std::filesystem::create_directory(dir.File("folder.log"));
    ConfigureLog(dir.File("folder.log"), true);  // a folder in place of the file
    Log("A::B", "lost %d", 2);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.log")));
}

TEST_F(DiagnosticLogTest, DeletedFileIsCreatedAgainByTheNextLine)
{
    ConfigureLog(path, true);
    Log("A::B", "one");
    // The next line must go into a new file at the path, not into the removed one.
    std::filesystem::remove(path);
    Log("A::B", "two");
    EXPECT_EQ(dir.Read("larkspur.log"), Line("A::B", "two"));
}

}  // namespace
