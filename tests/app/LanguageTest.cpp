// Language files: numbering by line order, the process-wide table, the
// placeholders and the listing of the language folder.
#include "app/Language.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using testsupport::TempDir;

// Writes the content into the temporary folder and reads it back; an empty table on failure keeps
// the comparison meaningful.
LanguageTable Read(const TempDir& dir, const std::string& name, const std::string& content)
{
    dir.Write(name, content);
    auto table = ReadLanguageFile(dir.File(name));
    EXPECT_TRUE(table.has_value());
    return table.value_or(LanguageTable{});
}

TEST(LanguageFileTest, DefiningLinesAreNumberedInFileOrderFrom100)
{
    TempDir dir;
    // The BOM-prefixed comment and the blank line define nothing. Only the first quoted run after
    // the mark is the text ("Second, "), an empty run still defines a line, text before the mark
    // is ignored, and the last line is read without a line feed, so the numbers run 100 to 104
    // without gaps.
    const LanguageTable table = Read(dir, "a.rc",
        "\xEF\xBB\xBF// header without the mark\r\n"
        "IDS_FIRST \"First\"\r\n"
        "\r\n"
        "IDS_Z \"Second, \" trailing \"ignored\"\r\n"
        "IDS_EMPTY \"\"\r\n"
        "\"quoted\" IDS_LATE \"after the mark\"\n"
        "IDS_UNICODE \"Größe €\"");  // last line without a line feed
    const LanguageTable expected = {
        {100, "First"}, {101, "Second, "}, {102, ""}, {103, "after the mark"}, {104, "Größe €"}};
    EXPECT_EQ(table, expected);
}

TEST(LanguageFileTest, LinesThatDefineNothingUseNoNumber)
{
    TempDir dir;
    // A line defines only when two quotes follow the mark; the unterminated quote, the quotes
    // before the mark and the bare mark use no number, so IDS_OK gets 100.
    const LanguageTable table = Read(dir, "b.rc",
        "IDS_ONE_QUOTE \"unterminated\n"
        "\"before\" \"the mark\" IDS_NONE\n"
        "IDS_NO_QUOTES\n"
        "IDS_OK \"ok\"\n");
    EXPECT_EQ(table, (LanguageTable{{100, "ok"}}));
}

TEST(LanguageFileTest, CommentWithMarkAndQuotesShiftsLaterNumbers)
{
    TempDir dir;
    // The reader has no notion of comments: this line takes 100 and pushes IDS_A to 101, which is
    // why LanguageFilesTest rejects any marked line that is not strictly formed.
    const LanguageTable table = Read(dir, "c.rc",
        "// the line IDS_X \"x\" is a comment, yet it defines\n"
        "IDS_A \"A\"\n");
    EXPECT_EQ(table.at(100), "x");
    EXPECT_EQ(table.at(101), "A");
}

TEST(LanguageFileTest, MissingFileOrFolderDoesNotOpen)
{
    TempDir dir;
    EXPECT_FALSE(ReadLanguageFile(dir.File("missing.rc")));
    EXPECT_FALSE(LoadLanguageFile(dir.File("missing.rc")));
    // A folder with an .rc name opens as no language file.
    std::filesystem::create_directory(dir.File("folder.rc"));
    EXPECT_FALSE(LoadLanguageFile(dir.File("folder.rc")));
}

TEST(LanguageTableTest, LoadingOverwritesSharedNumbersAndKeepsTheRest)
{
    TempDir dir;
    // long.rc defines 100 to 102, short.rc only 100.
    dir.Write("long.rc", "IDS_A \"one\"\nIDS_B \"two\"\nIDS_C \"$(app) $(year) $(app)\"\n");
    dir.Write("short.rc", "IDS_A \"eins\"\n");
    ASSERT_TRUE(LoadLanguageFile(dir.File("long.rc")));
    ASSERT_TRUE(LoadLanguageFile(dir.File("long.rc")));  // the same file twice: same table
    EXPECT_EQ(GetString(100), "one");
    EXPECT_EQ(GetString(102), "$(app) $(year) $(app)");

    ASSERT_TRUE(LoadLanguageFile(dir.File("short.rc")));
    EXPECT_EQ(GetString(100), "eins");
    // Loading short.rc overwrote 100 only, so 101 still holds long.rc's text.
    EXPECT_EQ(GetString(101), "two");  // the table is never cleared

    // Numbers below the first or beyond any loaded line give the error text, with or without a
    // placeholder to replace.
    EXPECT_EQ(GetString(99), "<LANG_ERROR>");
    EXPECT_EQ(GetString(100000), "<LANG_ERROR>");
    // Every occurrence of the named placeholder is replaced, and other placeholders stay as
    // written.
    EXPECT_EQ(GetString(102, kPlaceholderApp, "Larkspur"), "Larkspur $(year) Larkspur");
    EXPECT_EQ(GetString(100000, kPlaceholderApp, "Larkspur"), "<LANG_ERROR>");
}

TEST(LanguageTableTest, ReadOnlyFileLoadsForAnOrdinaryUser)
{
    TempDir dir;
    dir.Write("ro.rc", "IDS_A \"read only\"\n");
    ASSERT_EQ(chmod(dir.File("ro.rc").c_str(), 0444), 0);
    // The folder is opened to other users so the unprivileged child can reach the read-only file.
    // In the child, setgid must come before setuid, since a process that has given up root can no
    // longer change its group; exit code 2 marks a failed drop and 1 a failed load.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // Root may write anything, so the check runs as an unprivileged user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            _exit(LoadLanguageFile(dir.File("ro.rc")) && GetString(100) == "read only" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PlaceholderTest, EveryOccurrenceIsReplacedOnce)
{
    struct Case {
        std::string text, placeholder, value, expected;
    };
    // Replacement is a single pass: a value containing the placeholder is not expanded again, an
    // empty value removes the placeholder, and an empty placeholder leaves the text unchanged.
    const Case cases[] = {
        {"(C) $(year) $(app)", "$(year)", "2026", "(C) 2026 $(app)"},
        {"$(app)$(app)", "$(app)", "Larkspur", "LarkspurLarkspur"},
        {"$(app)", "$(app)", "x$(app)y", "x$(app)y"},  // a value holding the placeholder
        {"$(app)", "$(app)", "", ""},
        {"no placeholder", "$(app)", "Larkspur", "no placeholder"},
        {"text", "", "value", "text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplacePlaceholder(c.text, c.placeholder, c.value), c.expected) << c.text;

    // The year depends on the clock, so only its length and a lower bound are checked.
    const std::string year = CurrentYearText();
    ASSERT_EQ(year.size(), 4u);
    EXPECT_GE(std::stoi(year), 2024);
}

TEST(LanguageListTest, ListsRcFilesByNameWithTheirLanguageNames)
{
    TempDir dir;
    dir.Write("German.rc", "IDS_LANGUAGE_NAME \"Deutsch\"\nIDS_A \"a\"\n");
    dir.Write("Plain.RC", "IDS_A \"no name\"\n");
    std::string late;
    for (int i = 0; i < 100; ++i)
        late += "IDS_A \"filler\"\n";
    dir.Write("Late.rc", "IDS_LANGUAGE_NAME \"Early\"\nIDS_LANGUAGE_NAME \"Last\"\n" + late +
                             "IDS_LANGUAGE_NAME \"Beyond line 100\"\n");
    // Only regular .rc files count, in either letter case: the .txt file, the folder named .rc and
    // the broken link are left out.
    dir.Write("Readme.txt", "IDS_LANGUAGE_NAME \"not a language file\"\n");
    std::filesystem::create_directory(dir.File("Folder.rc"));
    std::filesystem::create_symlink(dir.File("gone.rc"), dir.File("Broken.rc"));

    std::vector<std::string> shown;
    for (const LanguageFileInfo& info : ListLanguageFiles(dir.Path()))
        shown.push_back(info.fileName + "|" + info.baseName + "|" + info.displayText);
    // Entries come in file-name order; a file without a name line shows only its base name, and
    // the others show "base - name".
    EXPECT_EQ(shown, (std::vector<std::string>{"German.rc|German|German - Deutsch",
                                               "Late.rc|Late|Late - Last",
                                               "Plain.RC|Plain|Plain"}));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(ListLanguageFiles(dir.File("missing")).empty());
    EXPECT_EQ(GetLanguageFolder("/opt/larkspur/"), "/opt/larkspur/Language/");
}

}  // namespace
