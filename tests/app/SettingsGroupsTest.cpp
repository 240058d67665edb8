// Key groups, the autostart entry and the program's folders.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/Autostart.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "support/TempDir.h"
#include "UnwritableFolder.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Keeps the name as a pointer, not a copy, so the name must outlive the object; every use here
    // passes a string literal.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // Puts back the exact old text if there was one; otherwise removes the variable so no test
        // leaves it set for later tests.
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    // Empty means the variable did not exist when the constructor ran.
    std::optional<std::string> m_old;
};

// Each test gets a fresh temporary folder, a private config home and a settings document for
// Larkspur.xml inside that folder.
class SettingsGroups : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Declared after dir so the folder exists when its path is taken. Members are destroyed in
    // reverse order, so the variable is restored before the folder goes. Pointing XDG_CONFIG_HOME
    // here keeps autostart entries out of the real user's config.
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    std::string path = dir.File("Larkspur.xml");
    CXmlSettings doc;

    // Wraps the given group elements in the Larkspur root, writes the file and opens it.
    void OpenWith(const std::string& groups) {
        dir.Write("Larkspur.xml", "<?xml version=\"1.0\"?><Larkspur>" + groups + "</Larkspur>");
        ASSERT_TRUE(doc.Open(path));
    }
    std::string File() const { return dir.Read("Larkspur.xml"); }
};

}  // namespace

TEST_F(SettingsGroups, FirstStartWritesGeneralInItsOrder) {
    // No file exists yet, so Open fails, yet the document still takes reads and saves, and Load
    // falls back to each key's default.
    EXPECT_FALSE(doc.Open(path));
    CAppSettings settings;
    settings.General.Load(doc);
    EXPECT_EQ(settings.General.clrNew.Get(), MakeRgb(224, 240, 224));
    EXPECT_EQ(settings.General.TimestampFormat.Get(), "%H:%M:%S");
    // Reading the two log keys before Save is what places Log.Enabled and Log.Path ahead of the
    // General keys, where the order list below expects them.
    doc.IsLogEnabled();
    doc.GetLogPath();
    EXPECT_TRUE(settings.General.Save(doc));
    // The group text "Dialog Positions" is written as the element DialogPositions, after every
    // General key.
    EXPECT_TRUE(doc.WriteWindowPlacement("Dialog Positions", "MainDlg", {0, 0, 800, 600, 1, 0}));

    const std::string text = File();
    const char* order[] = {"<Log.Enabled>0<", "<Log.Path>", "<clrNew>224,240,224<", "<clrOld>248,224,224<",
                           "<UseGridColors>1<", "<GridColor1>240,235,235<", "<GridColor2>255,255,255<",
                           "<WaveFile", "<PlaySound>1<", "<StartUp>0<", "<Minimize>0<", "<Hide>1<",
                           "<Country>1<", "<CheckUpdates>0<", "<CheckInterval>1<", "<LastCheck>00 00 00 00<",
                           "<Theme>0<", "<Topmost>0<", "<Tool>0<", "<MinimizeWhenClose>0<", "<CacheDNS>1<",
                           "<TimestampFormat>%H:%M:%S<", "<Language>English.rc<", "<DialogPositions>"};
    // at moves to each match, so every search starts at the previous element's position. Example:
    // if Hide were written before Minimize, the search for Hide from Minimize's position would
    // find nothing and fail.
    size_t at = 0;
    for (const char* element : order) {
        const size_t found = text.find(element, at);
        ASSERT_NE(found, std::string::npos) << element << " missing or out of order in\n" << text;
        at = found;
    }
    // LanguageDefault is read by Load (next test), but this Save leaves it out of the file.
    EXPECT_EQ(text.find("LanguageDefault"), std::string::npos);
    // Save touches the autostart entry only when StartUp carries the change mark.
    EXPECT_FALSE(std::filesystem::exists(GetAutostartEntryPath()));  // StartUp never changed
}

TEST_F(SettingsGroups, StoredValuesAndClamps) {
    // Each value tests one rule: Theme past its range, a colour of one number, hex bytes for
    // LastCheck, an empty UserAgent, a fractional Level, and Recent entries with a gap in their
    // numbering.
    OpenWith("<General><Theme>7</Theme><clrOld>255</clrOld><LastCheck>80 5d 77 50</LastCheck>"
             "<LanguageDefault>Deutsch.rc</LanguageDefault></General>"
             "<HTTPChecker><Query>2</Query><UserAgent></UserAgent></HTTPChecker>"
             "<Ping><Level>75.5</Level><EnableDNS>0</EnableDNS><Recent.0>a</Recent.0><Recent.5>b</Recent.5></Ping>");
    CAppSettings settings;
    settings.General.Load(doc);
    settings.HttpChecker.Load(doc);
    settings.Ping.Load(doc);

    // 7 is clamped to 3, and the clamp counts as a change, so the Save below writes 3 back.
    EXPECT_EQ(settings.General.Theme.Get(), 3);
    EXPECT_EQ(settings.General.Theme.Changed(), 1);
    // A colour given as one number sets red only; the missing green and blue read as 0.
    EXPECT_EQ(settings.General.clrOld.Get(), MakeRgb(255, 0, 0));
    EXPECT_EQ(settings.General.LastCheck.Get(), 1350000000u);
    EXPECT_EQ(settings.General.LanguageDefault.Get(), "Deutsch.rc");
    // Out-of-range Query 2 comes back as 0 and is marked changed, like Theme.
    EXPECT_EQ(settings.HttpChecker.Query.Get(), 0);
    EXPECT_EQ(settings.HttpChecker.Query.Changed(), 1);
    EXPECT_EQ(settings.HttpChecker.UserAgent.Get(), "");
    // No ThreadCount element exists, so the default of 1 stays.
    EXPECT_EQ(settings.HttpChecker.ThreadCount.Get(), 1);
    EXPECT_DOUBLE_EQ(settings.Ping.Level.Get(), 75.5);
    EXPECT_EQ(settings.Ping.EnableDNS.Get(), 0);
    // Recent.0 and Recent.5 give a list of two: the gap in numbering adds no empty entries.
    EXPECT_EQ(settings.Ping.Recent, (std::vector<std::string>{"a", "b"}));

    settings.General.Save(doc);
    EXPECT_NE(File().find("<Theme>3</Theme>"), std::string::npos);
    settings.Ping.Level.Set(50.0);
    settings.Ping.Save(doc);
    // Doubles are written with six decimals, so 50.0 becomes 50.000000.
    EXPECT_NE(File().find("<Level>50.000000</Level>"), std::string::npos);
}

TEST_F(SettingsGroups, LastCheckWithTooFewBytesKeepsItsValue) {
    // Two bytes are too few for the value, so Load must keep what was set before.
    OpenWith("<General><LastCheck>80 5d</LastCheck></General>");
    CGeneralSettings general;
    general.LastCheck.Set(42);
    general.Load(doc);
    EXPECT_EQ(general.LastCheck.Get(), 42u);
}

TEST_F(SettingsGroups, SetMarksOnlyRealChanges) {
    CIntSetting setting{"Refresh", 1000};
    setting.Set(1000);
    EXPECT_EQ(setting.Changed(), 0);
    setting.Set(500);
    EXPECT_EQ(setting.Changed(), 1);
    setting.ClearChanged();
    // Parsing text counts as a change, just like Set. ClearChanged reset the flag first, so the 1
    // below comes from FromText.
    setting.FromText("750");
    EXPECT_EQ(setting.Get(), 750);
    EXPECT_EQ(setting.ToText(), "750");
    EXPECT_EQ(setting.Changed(), 1);
}

TEST_F(SettingsGroups, EveryGroupAndKeyCanBeFoundByItsText) {
    CAppSettings settings;
    // Each pair gives a group's text and its number of keys, so adding or removing a key changes
    // the count here.
    const std::pair<const char*, size_t> groups[] = {
        {"General", 27}, {"NetStat", 13}, {"Statistics", 2}, {"ARP", 5},        {"Ping", 11},
        {"Tracer", 8},   {"Whois", 5},    {"HTTPChecker", 11}, {"DnsQuery", 1},
    };
    for (const auto& [name, keys] : groups) {
        CSettingsGroup* group = settings.FindGroup(name);
        ASSERT_NE(group, nullptr) << name;
        EXPECT_EQ(group->Keys().size(), keys) << name;
        // Every key is looked up again by its own text, so two keys sharing a text within one
        // group would make Find return the wrong one.
        for (CSetting* key : group->Keys()) EXPECT_EQ(settings.Find(name, key->Key()), key);
    }
    // Key text may differ from the member name: "Convert Port" has a space that ConvertPort lacks.
    EXPECT_EQ(settings.Find("NetStat", "Convert Port"), &settings.NetStat.ConvertPort);
    EXPECT_EQ(settings.Find("Tracer", "GoOnUnreachable"), &settings.Tracer.GoOnUnreachable);
    EXPECT_EQ(settings.Find("Whois", "RdapFallback"), &settings.Whois.RdapFallback);
    EXPECT_EQ(settings.Find("NetStat", "Nope"), nullptr);
    EXPECT_EQ(settings.FindGroup("Nope"), nullptr);
}

TEST_F(SettingsGroups, StartUpWritesAndRemovesTheAutostartEntry) {
    doc.Open(path);
    CGeneralSettings general;
    // The entry lives under XDG_CONFIG_HOME, which the fixture points into the temporary folder.
    const std::string entry = dir.File("config") + "/autostart/larkspur.desktop";
    ASSERT_EQ(GetAutostartEntryPath(), entry);

    general.StartUp.Set(1);
    general.Save(doc);
    // Save acts on the change and then clears the mark, which is why the second Save below leaves
    // the entry alone.
    EXPECT_EQ(general.StartUp.Changed(), 0);
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_NE(dir.Read("config/autostart/larkspur.desktop").find("Exec=\"" + GetExecutablePath() + "\"\n"),
              std::string::npos);

    general.Save(doc);  // no change: nothing touched
    EXPECT_TRUE(std::filesystem::exists(entry));

    general.StartUp.Set(0);
    general.Save(doc);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(UnregisterAutostart());  // already gone is fine
}

TEST(Autostart, ExecLineQuotesThePath) {
    // The path holds a space, a dollar sign, a double quote, a percent sign and a backslash, and
    // each of these is escaped differently.
    const std::string entry = MakeAutostartEntry("/opt/my tools/$x\"%q\\y");
    // Without the C++ escapes the line reads Exec="/opt/my tools/\\$x\\"%%q\\\\y". Inside the
    // quotes, $ and " each get a backslash, and every backslash is then doubled again for the
    // file's own string escaping, so one backslash becomes four. % is doubled, and the space needs
    // nothing because the path is quoted.
    EXPECT_NE(entry.find("Exec=\"/opt/my tools/\\\\$x\\\\\"%%q\\\\\\\\y\"\n"), std::string::npos) << entry;
    // rfind from position 0 can only match at the start, so this checks that the entry begins with
    // its group header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
}

TEST(ProgramFolders, ProgramAndDataFolders) {
    const std::string program = GetProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    // The program folder is the executable's folder: adding the file name back gives the full
    // executable path.
    EXPECT_EQ(program + std::filesystem::path(GetExecutablePath()).filename().string(), GetExecutablePath());

    testsupport::TempDir dir;
    {
        // LARKSPUR_DATA_DIR overrides the data folder; GetDataFolder creates the nested folders it
        // names and adds the trailing slash.
        ScopedEnv data("LARKSPUR_DATA_DIR", dir.File("nested/data"));
        EXPECT_EQ(GetDataFolder(), dir.File("nested/data") + "/");
        EXPECT_TRUE(std::filesystem::is_directory(dir.File("nested/data")));
        EXPECT_EQ(GetSettingsPath(), dir.File("nested/data") + "/Larkspur.xml");
    }
    // Cleared outright rather than just restored, so a value the test run started with cannot
    // steer the fallback.
    unsetenv("LARKSPUR_DATA_DIR");
    EXPECT_EQ(GetDataFolder(), program);  // the build folder is writable
}

TEST(ProgramFolders, ReadOnlyDataBesideTheProgramOrInTheInstallsShareFolder) {
    testsupport::TempDir dir;
    const std::string bin = dir.File("usr/bin") + "/";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(dir.File("usr/share/larkspur/Language"));
    // With no Language folder beside the executable, share/larkspur/ of its prefix is used, since
    // that folder has one.
    EXPECT_EQ(FindProgramFolder(bin), dir.File("usr/share/larkspur") + "/");  // installed
    std::filesystem::create_directories(bin + "Language");
    // A Language folder beside the executable wins over the share folder.
    EXPECT_EQ(FindProgramFolder(bin), bin);  // portable, or the build tree
    EXPECT_EQ(FindProgramFolder(dir.File("empty") + "/"), dir.File("empty") + "/");
}

TEST(ProgramFolders, TheHelperIsTheBuildTreesOwnOrTheInstallationsLibexecOne) {
    const struct {
        const char* executableFolder;
        const char* libexec;
        const char* helper;
    } cases[] = {
        // Anything run from the build tree (the program, a test) takes the build tree's helper.
        {"/src/build/bin/", "libexec", "/src/build/bin/larkspur-helper"},
        {"/src/build/tests/", "libexec", "/src/build/bin/larkspur-helper"},
        // An installed program: libexec/larkspur/ of its own prefix, never
        // share/larkspur/ where its data lies.
        {"/usr/bin/", "libexec", "/usr/libexec/larkspur/larkspur-helper"},
        {"/opt/lark/bin/", "lib/x86_64-linux-gnu", "/opt/lark/lib/x86_64-linux-gnu/larkspur/larkspur-helper"},
        {"/usr/bin/", "/usr/lib/larkspur-exec", "/usr/lib/larkspur-exec/larkspur/larkspur-helper"},
        // A build tree's name as a prefix of another folder's is not that tree.
        {"/src/build-other/bin/", "libexec", "/src/build-other/libexec/larkspur/larkspur-helper"},
    };
    // The second argument is the build tree. Any folder inside it maps to the tree's
    // bin/larkspur-helper. Elsewhere the prefix is the executable folder's parent: a relative
    // libexec is appended to it, an absolute one is used as given, and larkspur/larkspur-helper
    // follows. Example: /opt/lark/bin/ gives the prefix /opt/lark, then lib/x86_64-linux-gnu, then
    // larkspur/larkspur-helper.
    for (const auto& test : cases)
        EXPECT_EQ(HelperProgramPathFor(test.executableFolder, "/src/build", test.libexec), test.helper)
            << test.executableFolder;
}

TEST(ProgramFolders, ReadOnlyProgramFolderWritesUnderTheUserConfig) {
    testsupport::TempDir dir;
    const std::string program = dir.File("program");
    std::filesystem::create_directory(program);
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    unsetenv("LARKSPUR_DATA_DIR");
    EXPECT_EQ(GetDataFolderFor(program), program + "/");

    UnwritableFolder readOnly(program);
    // If the folder stays writable despite UnwritableFolder, the fallback cannot be reached, so
    // the rest is skipped.
    if (!readOnly.Holds()) GTEST_SKIP() << "cannot make a folder read-only here";
    // A read-only program folder sends data to larkspur/ under XDG_CONFIG_HOME, and the call
    // creates that folder.
    EXPECT_EQ(GetDataFolderFor(program), dir.File("config") + "/larkspur/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("config/larkspur")));
}
