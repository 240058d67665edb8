// The settings document on disk: opening, reading, writing, atomic saves.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/Setting.h"
#include "app/XmlSettings.h"
#include "support/TempDir.h"
#include "UnwritableFolder.h"

namespace {

// Each test gets its own temporary folder, and the settings file path is inside it.
class SettingsDocument : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.File("Larkspur.xml");
    CXmlSettings doc;

    void OpenWith(const std::string& content) {
        dir.Write("Larkspur.xml", content);
        // The document must parse, otherwise the test stops here.
        ASSERT_TRUE(doc.Open(path));
    }
    // Wraps the given group elements in the XML declaration and the root element that Open
    // expects.
    static std::string Document(const std::string& groups) {
        return "<?xml version=\"1.0\" standalone=\"no\"?>\n<Larkspur>" + groups + "</Larkspur>\n";
    }
    size_t Count(const std::string& needle) const {
        const std::string text = dir.Read("Larkspur.xml");
        size_t count = 0;
        // The search restarts one character after each match, so overlapping matches are counted
        // too. The file on disk is read, not the document in memory.
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
        return count;
    }
};

}  // namespace

TEST_F(SettingsDocument, MissingFileIsCreatedWithOnlyTheRoot) {
    // Open returns false for a missing file, but it still writes a file with the declaration and
    // an empty root.
    EXPECT_FALSE(doc.Open(path));
    const std::string text = dir.Read("Larkspur.xml");
    EXPECT_NE(text.find("<?xml version=\"1.0\" standalone=\"no\"?>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Larkspur/>"), std::string::npos) << text;
    // Reads on the empty document return the caller's default.
    EXPECT_EQ(doc.ReadInt("General", "Tool", 5), 5);

    CXmlSettings again;
    // The created file is a valid document, so a second Open succeeds.
    EXPECT_TRUE(again.Open(path));
}

TEST_F(SettingsDocument, MalformedFileIsReplacedByAFreshDocument) {
    dir.Write("Larkspur.xml", "<Larkspur><General><Tool>3</Tool></General>");  // cut short
    // A document that fails to parse is dropped, and a fresh root is written over the file.
    EXPECT_FALSE(doc.Open(path));
    EXPECT_EQ(doc.ReadInt("General", "Tool", 0), 0);
    EXPECT_NE(dir.Read("Larkspur.xml").find("<Larkspur/>"), std::string::npos);
}

TEST_F(SettingsDocument, ValuesSurviveReopeningUnderTheirElementNames) {
    doc.Open(path);
    // Each write saves at once, so Count sees the element without an explicit Save. Group and key
    // names pass through MakeElementName.
    EXPECT_TRUE(doc.WriteInt("General", "Grid Color 1", -3));
    // Non-ASCII text and XML special characters must survive the file unchanged.
    EXPECT_TRUE(doc.WriteString("NetStat\\Module", "Columns width", "Grüße <&> \"x\""));
    EXPECT_TRUE(doc.WriteColor("General", "clrNew", MakeRgb(1, 2, 3)));
    EXPECT_TRUE(doc.WriteReal("Ping", "Level", 12.5));
    EXPECT_TRUE(doc.WriteUInt32("General", "LastCheck", 1350000000u));
    EXPECT_TRUE(doc.WriteWindowPlacement("Dialog Positions", "MainDlg", {1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(doc.WriteColumnWidths("Ipconfig", "Adp Columns width", {80, 120}));
    EXPECT_TRUE(doc.WriteColumnOrder("Ipconfig", "Adp order", {1, 0}));
    EXPECT_EQ(Count("<GridColor1>-3</GridColor1>"), 1u);
    EXPECT_EQ(Count("<NetStatModule>"), 1u);
    EXPECT_EQ(Count("<LastCheck>80 5d 77 50</LastCheck>"), 1u);
    EXPECT_EQ(Count("<Level>12.500000</Level>"), 1u);
    EXPECT_EQ(Count("<MainDlg>1,2,3,4,5,6</MainDlg>"), 1u);
    EXPECT_EQ(Count("<AdpColumnsWidth>80,120,</AdpColumnsWidth>"), 1u);

    CXmlSettings reopened;
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(reopened.ReadInt("General", "Grid Color 1", 0), -3);
    EXPECT_EQ(reopened.ReadString("NetStat\\Module", "Columns width", ""), "Grüße <&> \"x\"");
    EXPECT_EQ(reopened.ReadColor("General", "clrNew"), MakeRgb(1, 2, 3));
    EXPECT_DOUBLE_EQ(reopened.ReadReal("Ping", "Level", 0), 12.5);
    EXPECT_EQ(reopened.ReadUInt32("General", "LastCheck"), 1350000000u);
    EXPECT_EQ(reopened.ReadWindowPlacement("Dialog Positions", "MainDlg"), (CWindowPlacement{1, 2, 3, 4, 5, 6}));
    std::vector<int> widths{10, 10, 10};
    reopened.ReadColumnWidths("Ipconfig", "Adp Columns width", widths);
    // Reading widths overlays the stored values, so the third entry keeps its 10.
    EXPECT_EQ(widths, (std::vector<int>{80, 120, 10}));
    EXPECT_EQ(reopened.ReadColumnOrder("Ipconfig", "Adp order", 2), (std::vector<int>{1, 0}));
}

TEST_F(SettingsDocument, AKeyWrittenTwiceKeepsOneElementInCreationOrder) {
    doc.Open(path);
    doc.WriteInt("General", "B", 1);
    doc.WriteInt("General", "A", 2);
    // Rewriting B changes its text in place, so B stays ahead of A.
    doc.WriteInt("General", "B", 3);
    EXPECT_EQ(Count("<B>"), 1u);
    const std::string text = dir.Read("Larkspur.xml");
    EXPECT_LT(text.find("<B>3</B>"), text.find("<A>2</A>"));
}

TEST_F(SettingsDocument, AbsentEmptyAndOddlyShapedElements) {
    OpenWith(Document("<General><Empty></Empty><Nested><X>1</X></Nested><Word>abc</Word></General>"));
    EXPECT_EQ(doc.ReadValue("General", "Missing"), std::nullopt);
    EXPECT_EQ(doc.ReadValue("Nothing", "Missing"), std::nullopt);
    // An empty element reads as "" and an absent one as nullopt. An element that holds only child
    // elements also reads as "".
    EXPECT_EQ(doc.ReadValue("General", "Empty"), "");
    EXPECT_EQ(doc.ReadValue("General", "Nested"), "");  // children that are not text
    EXPECT_EQ(doc.ReadString("General", "Missing", "dflt"), "dflt");
    EXPECT_EQ(doc.ReadString("General", "Empty", "dflt"), "");
    // The numeric reads treat "" like an absent value and return the default. Non-numeric text is
    // parsed and gives 0.
    EXPECT_EQ(doc.ReadInt("General", "Empty", 9), 9);  // no text reads as absent
    EXPECT_EQ(doc.ReadInt("General", "Word", 9), 0);
    EXPECT_EQ(doc.ReadColor("General", "Empty"), std::nullopt);
    EXPECT_EQ(doc.ReadBinary("General", "Missing"), std::nullopt);

    CIntSetting number{"Empty", 9};
    // Load returns false on empty text and keeps the default.
    EXPECT_FALSE(number.Load(doc, "General"));
    EXPECT_EQ(number.Get(), 9);
    CStringSetting text{"Empty", "before"};
    EXPECT_FALSE(text.Load(doc, "General"));  // reports empty, but takes the empty text
    EXPECT_EQ(text.Get(), "");
    CRealSetting real{"Word", 5.0};
    // "abc" is present text, so Load returns true and takes the parsed 0.0.
    EXPECT_TRUE(real.Load(doc, "General"));
    EXPECT_DOUBLE_EQ(real.Get(), 0.0);
    EXPECT_EQ(number.Changed() + text.Changed() + real.Changed(), 0);  // Load never marks
}

TEST_F(SettingsDocument, SaveIsAtomicAndAFailedSaveKeepsTheValuesInMemory) {
    doc.Open(path);
    ASSERT_TRUE(doc.WriteInt("General", "Tool", 1));
    // The mode is set between two saves, so the second save must carry it over to the file that
    // replaces the first.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(doc.WriteInt("General", "Tool", 2));
    struct stat info {};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // the replaced file keeps its permissions
    const std::string before = dir.Read("Larkspur.xml");
    {
        UnwritableFolder readOnly(dir.Path());
        if (!readOnly.Holds()) GTEST_SKIP() << "cannot make a folder read-only here";
        // Saving fails in the read-only folder, and the write reports false.
        EXPECT_FALSE(doc.WriteInt("General", "Tool", 7));
        EXPECT_FALSE(doc.WriteString("Ping", "Recent.0", "host"));
    }
    EXPECT_EQ(dir.Read("Larkspur.xml"), before);
    // The values are still held in memory after the failed saves, and the file keeps its earlier
    // content.
    EXPECT_EQ(doc.ReadInt("General", "Tool", 0), 7);
    EXPECT_EQ(doc.ReadString("Ping", "Recent.0", ""), "host");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
    // A later Save writes the values that were kept from the failed writes.
    EXPECT_TRUE(doc.Save());
    EXPECT_NE(dir.Read("Larkspur.xml").find("<Tool>7</Tool>"), std::string::npos);
}

TEST_F(SettingsDocument, ABatchSavesOnceAtItsOuterEnd) {
    doc.Open(path);
    const std::string empty = dir.Read("Larkspur.xml");
    doc.BeginBatch();
    EXPECT_TRUE(doc.WriteInt("General", "A", 1));
    // Batches nest. Only the outermost EndBatch writes the file, and inner ones return true
    // without saving.
    doc.BeginBatch();
    EXPECT_TRUE(doc.WriteInt("General", "B", 2));
    EXPECT_TRUE(doc.EndBatch());
    EXPECT_EQ(dir.Read("Larkspur.xml"), empty);
    EXPECT_TRUE(doc.EndBatch());
    EXPECT_NE(dir.Read("Larkspur.xml").find("<B>2</B>"), std::string::npos);

    {
        UnwritableFolder readOnly(dir.Path());
        if (!readOnly.Holds()) GTEST_SKIP() << "cannot make a folder read-only here";
        doc.BeginBatch();
        doc.WriteInt("General", "A", 5);
        // A failed save at the outer end is reported by EndBatch, while the value stays in memory.
        EXPECT_FALSE(doc.EndBatch());
    }
    EXPECT_EQ(doc.ReadInt("General", "A", 0), 5);
}

TEST_F(SettingsDocument, RecentList) {
    OpenWith(Document("<Ping><Recent.0>a</Recent.0><Recent.5>b</Recent.5><Recent.10>z</Recent.10></Ping>"));
    // Only Recent.0 to Recent.9 are read, and gaps are skipped, so "a" and "b" are read and
    // Recent.10 is ignored.
    EXPECT_EQ(doc.ReadRecentList("Ping"), (std::vector<std::string>{"a", "b"}));

    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back("host" + std::to_string(i));
    // At most ten entries are written, to Recent.0 through Recent.9. The last two of the twelve
    // are dropped.
    EXPECT_TRUE(doc.WriteRecentList("Ping", twelve));
    EXPECT_EQ(Count("<Recent.9>host9</Recent.9>"), 1u);
    EXPECT_EQ(Count("host10"), 0u);
    EXPECT_EQ(doc.ReadRecentList("Ping").size(), 10u);

    // Only Recent.0 is rewritten here, so Recent.1 still holds "host1".
    EXPECT_TRUE(doc.WriteRecentList("Ping", {"new"}));  // higher keys stay as they are
    EXPECT_EQ(doc.ReadRecentList("Ping")[0], "new");
    EXPECT_EQ(doc.ReadRecentList("Ping")[1], "host1");
}

TEST_F(SettingsDocument, LogAndToolAccessors) {
    doc.Open(path);
    // Log.Enabled is absent, so this reads as false and writes the default back.
    EXPECT_FALSE(doc.IsLogEnabled());
    EXPECT_EQ(Count("<Log.Enabled>0</Log.Enabled>"), 1u);  // written back when absent
    // The default log path is "larkspur.log" in the folder of the settings file, and it is also
    // written back.
    EXPECT_EQ(doc.GetLogPath(), dir.Path() + "/larkspur.log");
    EXPECT_EQ(Count("<Log.Path>" + dir.Path() + "/larkspur.log</Log.Path>"), 1u);

    doc.WriteInt("General", "Log.Enabled", 1);
    doc.WriteString("General", "Log.Path", "/var/tmp/x.log");
    EXPECT_TRUE(doc.IsLogEnabled());
    EXPECT_EQ(doc.GetLogPath(), "/var/tmp/x.log");

    // The return is the part of the given mask that is enabled. Without the debug key, Arp and
    // HttpChecker are on.
    EXPECT_EQ(doc.IsToolEnabled(kToolArp | kToolHttpChecker), kToolArp | kToolHttpChecker);
    EXPECT_EQ(Count("EnableTools"), 0u);  // never written
    doc.WriteInt("General", "Debug.EnableTools", 1);
    // This document answered once already, so the key written after that does not change its
    // result.
    EXPECT_EQ(doc.IsToolEnabled(kToolArp), kToolArp);  // read once per run

    CXmlSettings other;
    other.Open(path);
    // A document opened after the key is set sees it. For a mask of Connections and Arp it then
    // returns only Connections.
    EXPECT_EQ(other.IsToolEnabled(kToolConnections | kToolArp), kToolConnections);
}
