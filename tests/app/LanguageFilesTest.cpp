// The shipped language files against the numbering contract: every number
// from 100 to the last one defined once, in order, identically named in every
// language and in the generated app/StringIds.h, with the same printf fields and
// placeholders in every translation.
#include "app/Language.h"
#include "app/StringIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

// Appends a slash so file names can be joined straight on; an unset variable yields an empty
// string, which leaves the paths below relative to the working directory and is caught by the
// first test's emptiness check.
std::string EnvFolder(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) + "/" : std::string();
}

// Read once during static initialization, before any test runs, so setting the variable later in
// the process changes nothing.
const std::string kSourceDir = EnvFolder("LARKSPUR_SOURCE_DIR");
const std::string kLanguageSources = kSourceDir + "data/Language/";

// Identifiers of the defining lines, in file order; fails on any line that
// carries the mark without the strict `IDS_NAME "text"` form.
std::vector<std::string> DefiningIdentifiers(const std::string& path)
{
    // The mark must open the line, the text must be one quoted run without inner quotes, and only
    // a trailing carriage return may follow, so CRLF files match while a comment or a second
    // quoted run on a marked line is reported.
    static const std::regex defining(R"(^IDS_([A-Z0-9_]+) "[^"]*"\r?$)");
    std::ifstream file(path);
    // EXPECT rather than ASSERT because the helper returns a value; an unopened file reads no
    // lines, and the resulting empty vector then fails the caller's count check.
    EXPECT_TRUE(file) << path;
    std::vector<std::string> identifiers;
    std::string line;
    for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
        if (line.find("IDS_") == std::string::npos)
            continue;
        std::smatch match;
        if (std::regex_match(line, match, defining))
            identifiers.push_back(match[1]);
        else
            ADD_FAILURE() << path << ":" << lineNumber << ": malformed defining line: " << line;
    }
    return identifiers;
}

// printf fields and "$(...)" placeholders of a text, in order.
std::vector<std::string> Fields(const std::string& text)
{
    // A field is a percent sign, optional flags, width and precision, then a letter or a second
    // percent, so "%-5.2f" and "%%" are one field each; placeholders are lowercase names in
    // "$(...)". Comparing the vectors means a translation that swaps two fields fails.
    static const std::regex field(R"(%[-0-9.]*[a-zA-Z%]|\$\([a-z]+\))");
    std::vector<std::string> fields;
    for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it)
        fields.push_back(it->str());
    return fields;
}

LanguageTable ReadShipped(const std::string& name)
{
    auto table = ReadLanguageFile(kLanguageSources + name);
    EXPECT_TRUE(table.has_value()) << name;
    // An empty table on failure lets the later checks run and report, instead of the test stopping
    // here.
    return table.value_or(LanguageTable{});
}

class LanguageFilesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageFilesTest, DefinesEveryNumberFrom100ToTheLastInOrder)
{
    ASSERT_FALSE(kSourceDir.empty()) << "LARKSPUR_SOURCE_DIR is not set";
    const std::vector<std::string> identifiers = DefiningIdentifiers(kLanguageSources + GetParam());
    // One defining line per number: with kFirstStringNumber 100 and an IDS_LAST of 104, exactly
    // five identifiers are expected.
    ASSERT_EQ(identifiers.size(), IDS_LAST - kFirstStringNumber + 1);
    // For English.rc this compares the file with itself; for German.rc it holds every identifier
    // to the English name and position.
    EXPECT_EQ(identifiers, DefiningIdentifiers(kLanguageSources + "English.rc"))
        << "lines must be named and ordered as in English.rc";

    const LanguageTable table = ReadShipped(GetParam());
    // The real reader must agree with the strict scan: the same count, with the first key at
    // kFirstStringNumber and the last at IDS_LAST.
    ASSERT_EQ(table.size(), identifiers.size());
    EXPECT_EQ(table.begin()->first, kFirstStringNumber);
    EXPECT_EQ(table.rbegin()->first, IDS_LAST);
}

TEST_P(LanguageFilesTest, TranslationKeepsPrintfFieldsAndPlaceholders)
{
    const LanguageTable english = ReadShipped("English.rc");
    const LanguageTable translated = ReadShipped(GetParam());
    for (const auto& [number, text] : english) {
        // ASSERT because at() below would throw for a number the translation lacks.
        ASSERT_TRUE(translated.count(number)) << number;
        // Accepts any text in which each percent sign is followed by one of the listed letters, so
        // "%d.%m.%Y %H:%M" passes while "%s" or a lone "%" fails.
        if (number == IDS_REPORT_TIME_FORMAT) {
            // A date format: each language orders its own strftime fields.
            static const std::regex dateFields(R"(([^%]|%[aAbBdemyYHMS])*)");
            EXPECT_TRUE(std::regex_match(translated.at(number), dateFields)) << translated.at(number);
            continue;
        }
        EXPECT_EQ(Fields(translated.at(number)), Fields(text)) << "string " << number;
    }
}

// Both parameterized tests run once for each listed file.
INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFilesTest, ::testing::Values("English.rc", "German.rc"));

TEST(StringIdsTest, EveryNamedNumberMatchesTheLineOfThatName)
{
    const std::vector<std::string> identifiers = DefiningIdentifiers(kLanguageSources + "English.rc");
    std::ifstream header(LARKSPUR_STRING_IDS_HEADER);
    ASSERT_TRUE(header);
    static const std::regex constant(R"(constexpr uint32_t IDS_([A-Z0-9_]+) = (\d+);)");
    int named = 0;
    std::string line;
    while (std::getline(header, line)) {
        std::smatch match;
        // Lines the pattern does not match are skipped, as is LAST, since no defining line carries
        // that name.
        if (!std::regex_search(line, match, constant) || match[1] == "LAST")
            continue;
        // The number minus the first number is the line's index: a constant equal to 103 must name
        // the fourth English line. A number below the first wraps to a huge unsigned value, which
        // the next check stops.
        const size_t index = std::stoul(match[2]) - kFirstStringNumber;
        ASSERT_LT(index, identifiers.size()) << line;
        EXPECT_EQ(identifiers[index], match[1].str()) << line;
        ++named;
    }
    // Without this, a header the pattern never matched would pass with nothing checked.
    EXPECT_GT(named, 0);
}

TEST(StringIdsTest, FixedEnglishTexts)
{
    const LanguageTable english = ReadShipped("English.rc");
    // Pinning known texts to their constants makes any shift in the line numbering show up as a
    // wrong text.
    EXPECT_EQ(english.at(IDS_LANGUAGE_NAME), "English");
    EXPECT_EQ(english.at(IDS_SYSMENU_ABOUT), "&About Larkspur...");
    EXPECT_EQ(english.at(IDS_SOCKETS_INIT_FAILED), "The system refused to open a network socket.");
    EXPECT_EQ(english.at(IDS_DNS_SERVERS_LABEL), "DNS servers used by the local computer:");
    EXPECT_EQ(english.at(IDS_MENU_SYSTEM_TOOLS), "Windows T&ools");
    EXPECT_EQ(ReadShipped("German.rc").at(IDS_LANGUAGE_NAME), "Deutsch");
}

TEST(StringIdsTest, ProgramFolderOffersTheShippedLanguages)
{
    // GetLanguageFolder appends "Language/" to the program folder, as LanguageListTest checks.
    const std::string programDir = EnvFolder("LARKSPUR_PROGRAM_DIR");
    ASSERT_FALSE(programDir.empty());
    std::vector<std::string> shown;
    for (const LanguageFileInfo& info : ListLanguageFiles(GetLanguageFolder(programDir)))
        shown.push_back(info.displayText);
    EXPECT_EQ(shown, (std::vector<std::string>{"English - English", "German - Deutsch"}));
}

}  // namespace
