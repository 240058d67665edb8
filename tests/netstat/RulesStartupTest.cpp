// The rule file through the main window's life: its connection rules are in
// the table before the pages are built, and the file written at shutdown holds
// the rules as they are then.
#include <QFile>
#include <QtTest>

#include <fstream>
#include <sstream>

#include <QMessageBox>
#include <algorithm>
#include <filesystem>
#include <map>

#include "app/FileNotices.h"
#include "app/SettingsKeys.h"
#include "app/main/LarkspurApp.h"
#include "app/ui/FileNoticeBox.h"
#include "app/ui/LarkspurDlg.h"
#include "netstat/QuillConnectTable.h"
#include "support/TempDir.h"

class RulesStartupTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;

private slots:
    // Pointing the data folder at the temporary folder makes the app read and write its files
    // there.
    void initTestCase() {
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir.Path()));
        const QString language = QCoreApplication::applicationDirPath() + "/Language";
        // The language folder is linked next to the test program when it is not there already.
        if (!QFile::exists(language)) {
            QVERIFY(QFile::link(qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/Language", language));
        }
    }

    void rulesLoadedAtStartAndWrittenAtShutdown() {
        // The settings file picks the English language and sets Country and CheckUpdates to 0.
        m_dir.Write("Larkspur.xml",
                    "<?xml version=\"1.0\"?><Larkspur><General><Country>0</Country><CheckUpdates>0</CheckUpdates>"
                    "<Language>English.rc</Language></General></Larkspur>");
        // The rule file holds one Hide rule for local port 25.
        m_dir.Write("Monitor.xml",
                    "<?xml version=\"1.0\"?><Larkspur Version=\"3.5.0\"><NetStat>"
                    "<Rule Id=\"1\" Name=\"Keep\" Enabled=\"TRUE\"><Action>Hide</Action><LocalPort>25</LocalPort></Rule>"
                    "</NetStat><Http/><ARP/></Larkspur>");
        CQuillConnectTable& table = CQuillConnectTable::GetInstance();
        CLarkspurApp app;
        QVERIFY(app.StartUp());
        // Wave File was empty: the shipped sound of the program folder.
        QVERIFY(QString::fromStdString(AppSettings().General.WaveFile.Get()).endsWith("/beep.wav"));
        {
            // The window lives only inside this block. Its destruction at the end of the block is
            // the shutdown that writes the rule file.
            std::unique_ptr<CLarkspurDlg> window(app.CreateMainWindow());
            // The rule from the file is already in the table once the window exists.
            QCOMPARE(table.GetRuleCount(), 1u);
            QCOMPARE(table.GetFirstRule()->name, std::string("Keep"));
            table.GetFirstRule()->name = "Kept";  // changed behind the store's back
        }
        // The file is read only after the window is gone.
        const std::string file = m_dir.Read("Monitor.xml");
        // The changed name shows that the file is written from the table's rules as they are at
        // shutdown.
        QVERIFY(file.find("Name=\"Kept\"") != std::string::npos);
        QVERIFY(file.find("<LocalPort>25</LocalPort>") != std::string::npos);
        app.CleanUp();
    }

    // Files the program cannot read: it starts with defaults, tells which
    // file went where, and the bytes are still there beside it.
    void damagedFilesAreKeptAsideAndTold() {
        // The closing tag lacks its final '>', so the settings document does not parse.
        const std::string settings = "<?xml version=\"1.0\"?><Larkspur><General><Country>0</Country>"
                                     "<CheckUpdates>0</CheckUpdates></General><NetStat><Refresh>777</Refresh></NetStat></Larkspur";
        const std::string rules = "<?xml version=\"1.0\"?><Larkspur Version=\"3.5.0\"><NetStat>"
                                  "<Rule Id=\"1\" Name=\"Keep\" Enabled=\"TRUE\"><Action>Hide</Action></Rule></NetStat></Larkspur";
        m_dir.Write("Larkspur.xml", settings);
        m_dir.Write("Monitor.xml", rules);
        // Notices left by the earlier test are cleared, so exactly two are expected.
        ResetFileNotices();
        // The earlier test left a rule in the singleton table. Removing it lets the count of zero
        // below show that nothing came from the rule file.
        CQuillConnectTable::GetInstance().RemoveAllRules();
        CLarkspurApp app;
        QVERIFY(app.StartUp());
        QStringList shown;
        {
            std::unique_ptr<CLarkspurDlg> window(app.CreateMainWindow());
            // The notices appear after the event loop runs, so their count is awaited.
            QTRY_COMPARE(window->FileNotices()->ShownTexts().size(), 2);
            shown = window->FileNotices()->ShownTexts();
            QVERIFY(window->FileNotices()->Box() && window->FileNotices()->Box()->isVisible());
            QCOMPARE(CQuillConnectTable::GetInstance().GetRuleCount(), 0u);
        }
        // Each set-aside copy keeps its original name before ".damaged-". The map links that
        // original name to the copy's name.
        std::map<std::string, std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".damaged-") != std::string::npos) copies[name.substr(0, name.find(".damaged-"))] = name;
        }
        QCOMPARE(copies.size(), size_t(2));
        // The copies hold the damaged bytes unchanged.
        QCOMPARE(m_dir.Read(copies["Larkspur.xml"]), settings);
        QCOMPARE(m_dir.Read(copies["Monitor.xml"]), rules);
        for (const auto& [file, copy] : copies) {
            // Each notice must name both the file and the copy it was moved to.
            const bool told = std::any_of(shown.begin(), shown.end(), [&](const QString& text) {
                return text.contains(QString::fromStdString(m_dir.File(file))) &&
                       text.contains(QString::fromStdString(m_dir.File(copy)));
            });
            QVERIFY2(told, file.c_str());
        }
        // The files in their places are the program's own again.
        QVERIFY(m_dir.Read("Larkspur.xml").find("<Refresh>1000</Refresh>") != std::string::npos);
        app.CleanUp();
    }
};

QTEST_MAIN(RulesStartupTest)
#include "RulesStartupTest.moc"
