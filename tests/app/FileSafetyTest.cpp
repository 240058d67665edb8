// The program's own files are never lost: damaged or oversized settings are
// kept aside and told, failed saves are told once per cause, links are written
// through (never one another user could have planted), stale temporary files
// go, and garbage language files count as missing.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/file/AtomicFile.h"
#include "app/FileNotices.h"
#include "app/Language.h"
#include "app/XmlSettings.h"
#include "platform/file/AppendFile.h"
#include "platform/file/PathWalk.h"
#include "support/DamagedFiles.h"
#include "support/TempDir.h"
#include "UnwritableFolder.h"

namespace fs = std::filesystem;

namespace {

// The document the damaged variants are built from; its Refresh value 777 differs from the
// defaults 1000 and 0 the tests pass to ReadInt, so reading 777 can only come from the file.
const std::string kGoodSettings =
    "<?xml version=\"1.0\" standalone=\"no\"?>\n<Larkspur><NetStat><Refresh>777</Refresh></NetStat></Larkspur>\n";

class FileSafety : public ::testing::Test {
protected:
    // ResetFileNotices and TakeFileNotices take no fixture argument, so their store outlives a
    // test; clearing it on both ends keeps one test's notices out of the next test's counts.
    void SetUp() override { ResetFileNotices(); }
    void TearDown() override { ResetFileNotices(); }

    testsupport::TempDir dir;
    // Declared after dir, so dir is already constructed when this initializer calls dir.File;
    // members initialize in declaration order.
    std::string path = dir.File("Larkspur.xml");

    // Every entry of the folder but the settings file itself.
    std::vector<std::string> OtherFiles() const {
        std::vector<std::string> names;
        // Only the settings file is skipped by name, so kept-aside copies and temporary files all
        // show up here.
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename() != "Larkspur.xml") names.push_back(entry.path().filename().string());
        return names;
    }
};

}  // namespace

TEST_F(FileSafety, DamagedSettingsAreKeptAsideToldAndReplacedByDefaults) {
    for (const auto& damaged : testsupport::DamagedXmlFiles(kGoodSettings, "Larkspur")) {
        SCOPED_TRACE(damaged.name);
        // Each damaged variant starts from a folder holding nothing but the settings file, so
        // copies kept from earlier variants cannot be confused with this one's.
        for (const std::string& name : OtherFiles()) fs::remove(dir.File(name));
        dir.Write("Larkspur.xml", damaged.content);
        CXmlSettings doc;
        // A failed Open leaves the document usable, and ReadInt then answers with the caller's
        // default, 1000 here.
        EXPECT_FALSE(doc.Open(path));
        EXPECT_EQ(doc.ReadInt("NetStat", "Refresh", 1000), 1000);

        const auto notices = TakeFileNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, FileNoticeKind::kKeptAside);
        EXPECT_EQ(notices[0].file, path);
        EXPECT_EQ(fs::path(notices[0].copy).parent_path(), fs::path(dir.Path()));
        // rfind with start position 0 can only match at position 0, so this is a starts-with check
        // on the copy's name.
        EXPECT_EQ(fs::path(notices[0].copy).filename().string().rfind("Larkspur.xml.damaged-", 0), 0u);
        // The copy holds the damaged bytes unchanged, so nothing the user had is lost.
        EXPECT_TRUE(dir.Read(fs::path(notices[0].copy).filename().string()) == damaged.content);

        // The program goes on with a good file of its own.
        EXPECT_TRUE(doc.WriteInt("NetStat", "Refresh", 500));
        CXmlSettings reread;
        EXPECT_TRUE(reread.Open(path));
        EXPECT_EQ(reread.ReadInt("NetStat", "Refresh", 0), 500);
    }
}

TEST_F(FileSafety, ADamagedFileThatCannotBeMovedIsNeverWritten) {
    // The first 20 characters of the good document: a truncated, unreadable file.
    dir.Write("Larkspur.xml", kGoodSettings.substr(0, 20));
    UnwritableFolder readOnly(dir.Path());
    // When Holds() is false the folder stayed writable, and the refusal below cannot be shown.
    if (!readOnly.Holds()) GTEST_SKIP() << "the folder stays writable here";
    CXmlSettings doc;
    EXPECT_FALSE(doc.Open(path));
    // The damaged file could not be kept aside, so the write is refused rather than overwriting
    // the only copy.
    EXPECT_FALSE(doc.WriteInt("General", "Tool", 3));
    EXPECT_EQ(dir.Read("Larkspur.xml"), kGoodSettings.substr(0, 20));
    const auto notices = TakeFileNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, FileNoticeKind::kKeptAside);
    // An empty copy path in a kept-aside notice means no copy was made.
    EXPECT_TRUE(notices[0].copy.empty());
}

TEST_F(FileSafety, FailedSavesAreToldOncePerCause) {
    CXmlSettings doc;
    doc.Open(path);
    // Discards whatever Open reported, so only the save failures below are counted.
    TakeFileNotices();
    {
        // Scoped so the folder is writable again at the closing brace, before the folder-in-place
        // case gives a second cause.
        UnwritableFolder readOnly(dir.Path());
        if (!readOnly.Holds()) GTEST_SKIP() << "the folder stays writable here";
        EXPECT_FALSE(doc.WriteInt("General", "Tool", 1));
        // Same cause as the first failure, EACCES, so no second notice follows.
        EXPECT_FALSE(doc.WriteInt("General", "Tool", 2));
    }
    fs::remove(path);
    // A directory under the settings name makes saves fail with a different cause, EISDIR.
    fs::create_directory(path);  // the file replaced by a folder
    EXPECT_FALSE(doc.WriteInt("General", "Tool", 3));
    EXPECT_FALSE(doc.WriteInt("General", "Tool", 4));

    const auto notices = TakeFileNotices();
    // Four failed writes, two causes, two notices.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, FileNoticeKind::kSaveFailed);
    EXPECT_EQ(notices[0].error, EACCES);
    EXPECT_EQ(notices[1].error, EISDIR);
    // Failed saves keep the value in memory; the last write, 4, wins.
    EXPECT_EQ(doc.ReadInt("General", "Tool", 0), 4);  // kept in memory
}

TEST_F(FileSafety, SavesGoThroughSymbolicLinks) {
    fs::create_directory(dir.File("dotfiles"));
    dir.Write("dotfiles/Larkspur.xml", kGoodSettings);
    // A relative target is resolved from the link's own folder, dir.
    fs::create_symlink("dotfiles/Larkspur.xml", path);  // relative, as dotfile managers make them
    CXmlSettings doc;
    ASSERT_TRUE(doc.Open(path));
    EXPECT_EQ(doc.ReadInt("NetStat", "Refresh", 0), 777);
    ASSERT_TRUE(doc.WriteInt("NetStat", "Refresh", 500));

    // The link itself survives the save, so the write went to its target instead of replacing the
    // link with a regular file.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_NE(dir.Read("dotfiles/Larkspur.xml").find("<Refresh>500</Refresh>"), std::string::npos);
    // Exactly one entry in dotfiles: the save left no temporary file beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("dotfiles")), fs::directory_iterator()), 1);
}

// A report written as root into a shared folder must not follow a link
// another user planted there: the write would land in root's own files.
TEST_F(FileSafety, LinksAreFollowedOnlyWhereNoOtherUserCouldHavePlacedThem) {
    // lchown to another user's id is only allowed to root.
    if (geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
    const uid_t other = 65534;  // nobody
    fs::create_directory(dir.File("shared"));
    // Mode 01777: everyone may create entries, and the sticky bit stops users from removing or
    // renaming entries they do not own.
    chmod(dir.File("shared").c_str(), 01777);  // a sticky folder everybody writes, as /tmp
    fs::create_directory(dir.File("own"));
    const std::string victim = dir.File("own/victim.txt");
    // lchown changes the owner of the link itself, not of the file it points to.
    const auto plant = [&](const std::string& target, const std::string& link, uid_t owner) {
        fs::create_symlink(target, dir.File(link));
        ASSERT_EQ(lchown(dir.File(link).c_str(), owner, owner), 0);
    };
    // Links owned by the other user: to an existing file, to a file that does not yet exist, and
    // to a folder that is then used as a path component.
    plant(victim, "shared/theirs.txt", other);
    plant(dir.File("own/new.txt"), "shared/dangling.txt", other);
    plant(dir.File("own"), "shared/folder", other);
    // A root-owned link outside the shared folder, with a relative target.
    plant("own/victim.txt", "mine.txt", 0);
    plant(victim, "shared/root-own.txt", 0);

    const struct {
        const char* path;
        // For the folder case the link is a path component, not the final name, so it is named
        // separately.
        const char* link;  // stays a link whatever happens
        bool followed;
    } cases[] = {
        {"shared/theirs.txt", "shared/theirs.txt", false},
        {"shared/dangling.txt", "shared/dangling.txt", false},
        {"shared/folder/victim.txt", "shared/folder", false},
        {"mine.txt", "mine.txt", true},
        {"shared/root-own.txt", "shared/root-own.txt", true},  // nobody else may move the user's own link
    };
    const struct {
        const char* name;
        std::function<int(const std::string&)> write;
        const char* written;  // the victim's content after a followed write
    } writers[] = {
        {"atomic", [](const std::string& path) { return WriteFileAtomically(path, "new"); }, "new"},
        {"append", [](const std::string& path) { return platform::AppendWholeOrNothing(path, "new"); }, "old\nnew"},
    };
    // Each writer meets each case, so both the atomic and the appending write keep the same link
    // rule.
    for (const auto& writer : writers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + " " + c.path);
            // Resetting the victim and removing new.txt keeps one case's result from carrying into
            // the next.
            dir.Write("own/victim.txt", "old");
            fs::remove(dir.File("own/new.txt"));
            // A refused write returns kUntrustedLinkError; a followed one returns 0.
            EXPECT_EQ(writer.write(dir.File(c.path)), c.followed ? 0 : platform::kUntrustedLinkError);
            EXPECT_EQ(dir.Read("own/victim.txt"), c.followed ? writer.written : "old");
            // No followed case points at new.txt, so it must never appear; the dangling link must
            // not create it.
            EXPECT_FALSE(fs::exists(dir.File("own/new.txt")));
            // Refused or followed, the link itself is never replaced.
            EXPECT_TRUE(fs::is_symlink(dir.File(c.link)));
        }
    }
    // A plain name in the shared folder is no link: written there as asked.
    EXPECT_EQ(WriteFileAtomically(dir.File("shared/report.txt"), "text"), 0);
    EXPECT_EQ(dir.Read("shared/report.txt"), "text");
}

TEST_F(FileSafety, StaleTemporaryFilesOfOurOwnGoAtOpen) {
    dir.Write("Larkspur.xml", kGoodSettings);
    dir.Write(".Larkspur.xml.tmp123456", "left by a kill");
    dir.Write(".Larkspur.xml.tmp777", "a save under way elsewhere");
    dir.Write(".Larkspur.xml.tmpnotours", "not ours");
    dir.Write(".Monitor.xml.tmp123", "another file's");
    // One hour back makes three files stale; .tmp777 keeps the current time and so looks like a
    // save still under way.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {".Larkspur.xml.tmp123456", ".Larkspur.xml.tmpnotours", ".Monitor.xml.tmp123"})
        fs::last_write_time(dir.File(name), old);

    CXmlSettings doc;
    ASSERT_TRUE(doc.Open(path));
    // Only this one goes: it is stale, carries the settings file's name and a digits suffix; the
    // others are fresh, not digits, or another file's.
    EXPECT_FALSE(fs::exists(dir.File(".Larkspur.xml.tmp123456")));
    EXPECT_TRUE(fs::exists(dir.File(".Larkspur.xml.tmp777")));
    EXPECT_TRUE(fs::exists(dir.File(".Larkspur.xml.tmpnotours")));
    EXPECT_TRUE(fs::exists(dir.File(".Monitor.xml.tmp123")));
}

TEST_F(FileSafety, KeepingAsideNeverReplacesAnEarlierCopy) {
    int error = -1;
    dir.Write("a.xml", "first");
    // Both calls pass the same time, so a copy name built from the time alone would collide.
    const std::string first = KeepFileAside(dir.File("a.xml"), 1700000000, error);
    EXPECT_EQ(error, 0);
    dir.Write("a.xml", "second");
    const std::string second = KeepFileAside(dir.File("a.xml"), 1700000000, error);
    EXPECT_EQ(error, 0);
    // The second copy gets a new name instead of overwriting the first.
    EXPECT_NE(first, second);
    EXPECT_EQ(dir.Read(fs::path(first).filename().string()), "first");
    EXPECT_EQ(dir.Read(fs::path(second).filename().string()), "second");
    // A missing file yields an empty path, with the cause left in error.
    EXPECT_TRUE(KeepFileAside(dir.File("missing.xml"), 1700000000, error).empty());
    EXPECT_EQ(error, ENOENT);
}

TEST_F(FileSafety, LanguageFilesWithoutTextsCountAsMissing) {
    const std::string good = "IDS_LANGUAGE_NAME \"Test\"\nIDS_A \"one\"\n";
    // A little-endian UTF-16 byte order mark, then each ASCII character followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : good) utf16 += std::string{c, '\0'};
    auto damaged = testsupport::DamagedXmlFiles(good, "x");
    const struct {
        std::string name, content;
    } cases[] = {{"empty", ""}, {"garbage", damaged[2].content}, {"UTF-16", utf16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("bad.rc", c.content);
        // false means the file counts as missing, the same as a file that is not there.
        EXPECT_FALSE(LoadLanguageFile(dir.File("bad.rc")));
    }
    // Dropping the last 3 characters (e, the closing quote and the newline) leaves `IDS_A "o`,
    // while the language name line stays whole.
    dir.Write("half.rc", good.substr(0, good.size() - 3));  // cut inside the second text
    EXPECT_TRUE(LoadLanguageFile(dir.File("half.rc")));
}

TEST_F(FileSafety, AHugeLanguageFileIsReadUpToTheCap) {
    std::string content = "IDS_LANGUAGE_NAME \"Huge\"\n";
    // Each fill line is 10 + 100 + 2 = 112 bytes.
    const std::string line = "IDS_FILL \"" + std::string(100, 'x') + "\"\n";
    while (content.size() <= kMaxLanguageFileBytes + line.size()) content += line;
    dir.Write("huge.rc", content);
    const auto table = ReadLanguageFile(dir.File("huge.rc"));
    ASSERT_TRUE(table);
    // The language name is found under key 100.
    EXPECT_EQ(table->at(100), "Huge");
    // Whole lines up to the cap, and nothing after it.
    EXPECT_EQ(table->size(), 1 + (kMaxLanguageFileBytes - 25) / line.size());
    EXPECT_EQ(table->rbegin()->second, std::string(100, 'x'));
}
