// The rule file through the main window's life: its connection rules are in
// the table before the pages are built, and the file written at shutdown holds
// the rules as they are then.
#include <QFile>
#include <QtTest>

#include <fstream>
#include <sstream>

#include "app/SettingsKeys.h"
#include "app/main/LarkspurApp.h"
#include "app/ui/LarkspurDlg.h"
#include "netstat/QuillConnectTable.h"
#include "support/TempDir.h"

class RulesStartupTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;

private slots:
    void initTestCase() {
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir.Path()));
        const QString language = QCoreApplication::applicationDirPath() + "/Language";
        if (!QFile::exists(language)) {
            QVERIFY(QFile::link(qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/Language", language));
        }
    }

    void rulesLoadedAtStartAndWrittenAtShutdown() {
        m_dir.Write("Larkspur.xml",
                    "<?xml version=\"1.0\"?><Larkspur><General><Country>0</Country><CheckUpdates>0</CheckUpdates>"
                    "<Language>English.rc</Language></General></Larkspur>");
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
            std::unique_ptr<CLarkspurDlg> window(app.CreateMainWindow());
            QCOMPARE(table.GetRuleCount(), 1u);
            QCOMPARE(table.GetFirstRule()->name, std::string("Keep"));
            table.GetFirstRule()->name = "Kept";  // changed behind the store's back
        }
        const std::string file = m_dir.Read("Monitor.xml");
        QVERIFY(file.find("Name=\"Kept\"") != std::string::npos);
        QVERIFY(file.find("<LocalPort>25</LocalPort>") != std::string::npos);
        app.CleanUp();
    }
};

QTEST_MAIN(RulesStartupTest)
#include "RulesStartupTest.moc"
