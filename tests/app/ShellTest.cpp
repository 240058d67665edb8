// The application shell: start-up and shutdown with their log lines, the
// language and country failure paths, tool selection and the tool bar,
// send-to, Escape, options reaching every page, Save Report, close to tray.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QStackedWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <unistd.h>

#include "app/DiagnosticLog.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/report/CommandReport.h"
#include "app/main/LarkspurApp.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/AdminRights.h"
#include "app/ui/HelpViewer.h"
#include "app/ui/LarkspurDlg.h"
#include "app/ui/SystemTools.h"
#include "app/ui/ToolRegistry.h"
#include "app/ui/PageBase.h"
#include "app/ui/ShellServices.h"
#include "app/ui/ToolBarLayout.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/IconListBox.h"
#include "controls/QuillToolBar.h"
#include "core/QuillException.h"
#include "support/ModalBox.h"
#include "support/TempDir.h"

namespace {
// Settings every start begins from; a test's own values come first and win
// (the reader takes the first element of a name).
const QString kGeneralDefaults =
    "<Tool>0</Tool><Country>0</Country><Minimize>0</Minimize><Hide>1</Hide><MinimizeWhenClose>0</MinimizeWhenClose>"
    "<Topmost>0</Topmost><UseGridColors>1</UseGridColors><GridColor1>240,235,235</GridColor1>"
    "<Language>English.rc</Language><LanguageDefault>English.rc</LanguageDefault><Log.Enabled>0</Log.Enabled>";

// Pads the function name to 36 characters, left-aligned because the width is negative, then adds
// one space and the message. Example: "CLarkspurApp::InitInstance" has 26 characters, so 10
// padding spaces follow it before the separating space.
QString LogLine(const char* function, const QString& message) {
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(function), -36).arg(message);
}

// A page whose data cannot be read.
class CFailingPage : public CPageBase {
public:
    // Menu command 0; the page exists only to fail a refresh.
    CFailingPage() : CPageBase(0) {}
    void OnRefresh() override {
        try {
            // The error carries ENOENT as its code; the log prints it as a number and the box
            // turns it into the system's message text.
            throw CQuillException(uint32_t(ENOENT));
        } catch (const CQuillException& error) {
            // Reports under another page's name, so the log line reads CRoutePage::OnRefresh.
            ShowRefreshError("CRoutePage", 584, error);
        }
    }
};

// Separators sit in different places from tool to tool, so comparisons keep only the command ids,
// in order.
QVector<int> ButtonsOnly(const QVector<int>& commands) {
    QVector<int> buttons;
    for (int command : commands) {
        if (command != CQuillToolBar::kSeparator) buttons << command;
    }
    return buttons;
}
}  // namespace

class ShellTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;

    // `adjust` may change the tools before the window is built from them.
    std::unique_ptr<CLarkspurDlg> Start(const QString& general, bool* started = nullptr,
                                        const std::function<void(CToolRegistry&)>& adjust = {}) {
        // The test's values go before the defaults, so for any name given twice the test's element
        // is the one read.
        m_dir.Write("Larkspur.xml", ("<?xml version=\"1.0\" standalone=\"no\"?><Larkspur><General>" + general +
                                     kGeneralDefaults + "</General></Larkspur>")
                                        .toStdString());
        CLarkspurApp app;
        // Runs before StartUp so that the window is built from the changed registry.
        if (adjust) adjust(app.Tools());
        const bool ok = app.StartUp();
        if (started) *started = ok;
        // A failed StartUp gives no window; callers check started or the returned pointer.
        return ok ? std::unique_ptr<CLarkspurDlg>(app.CreateMainWindow()) : nullptr;
    }

    QStringList ReadLog() const {
        QFile file(QString::fromStdString(m_dir.File("larkspur.log")));
        // A missing log file, for instance with logging off, gives an empty list rather than a
        // failure.
        if (!file.open(QIODevice::ReadOnly)) return {};
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QString LogSettings() const {
        return QStringLiteral("<Log.Enabled>1</Log.Enabled><Log.Path>%1</Log.Path>")
            .arg(QString::fromStdString(m_dir.File("larkspur.log")));
    }

private slots:
    void initTestCase() {
        // Points the data folder at the temporary folder, so every start reads Larkspur.xml there
        // and writes the log there.
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir.Path()));
        // The language files ship in the program folder; the test runs from its own.
        const QString shipped = qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/Language";
        QVERIFY(QFile::exists(shipped + "/English.rc"));
        const QString language = QCoreApplication::applicationDirPath() + "/Language";
        if (!QFile::exists(language + "/English.rc")) {
            // Removes whatever is in the way, such as a broken link left by an earlier run, before
            // linking the shipped folder in.
            QFile::remove(language);
            QVERIFY(QFile::link(shipped, language));
        }
        // So are the help pages, in English and German.
        const QString help = QCoreApplication::applicationDirPath() + "/help";
        // Checks a German page, so a help folder holding only English pages is replaced as well.
        if (!QFile::exists(help + "/de/ping.html")) {
            QFile::remove(help);
            QVERIFY(QFile::link(qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/help", help));
        }
    }

    // Resets every service hook after each test, so a fake tray or country loader cannot carry
    // over into the next one.
    void cleanup() { ShellServices() = CShellServices(); }

    void startUpAndShutdownLogInOrder() {
        // Tool 5 at start and 7 at shutdown, so the stored 7 proves the save happened at shutdown.
        auto window = Start(LogSettings() + "<Tool>5</Tool>");
        QVERIFY(window);
        QCOMPARE(window->ActiveTool(), 5);
        window->SetActiveTool(7);
        // Destroying the window runs its shutdown, which writes the OnDestroy lines.
        window.reset();

        const QStringList all = ReadLog();
        // The pages log their own preparation between "Creating tool forms"
        // and "Resize forms"; this test follows the application and window.
        QStringList lines;
        for (const QString& line : all)
            if (line.startsWith("CLarkspurApp::") || line.startsWith("CLarkspurDlg::")) lines << line;
        QVERIFY(!lines.isEmpty());
        // Loading settings comes before any other line, which is why it is checked apart from the
        // list below.
        QCOMPARE(lines.first(), LogLine("CLarkspurApp::InitInstance", "Loading settings..."));
        // This page line is in the full log even though the filter above leaves it out of lines.
        QVERIFY(all.contains(LogLine("CConnectPage::OnInitDialog", "# Prepare connection form")));
        const QStringList expected = {
            LogLine("CLarkspurApp::InitInstance", "Setup UI..."),
            LogLine("CLarkspurApp::InitInstance", "Load language..."),
            LogLine("CLarkspurApp::InitInstance", "Create UI form..."),
            LogLine("CLarkspurDlg::OnInitDialog", "Read monitor config."),
            LogLine("CLarkspurDlg::OnInitDialog", "Run hostname resolver thread."),
            LogLine("CLarkspurDlg::OnInitDialog", "Init system tray."),
            LogLine("CLarkspurDlg::OnInitDialog", "Init commands."),
            LogLine("CLarkspurDlg::OnInitDialog", "Setup dialog positions."),
            LogLine("CLarkspurDlg::OnInitDialog", "Init dialog bars."),
            LogLine("CLarkspurDlg::OnInitDialog", "Init dialog pages."),
            LogLine("CLarkspurDlg::InitPages", "  Creating tool forms..."),
            LogLine("CLarkspurDlg::InitPages", "  Resize forms..."),
            LogLine("CLarkspurDlg::InitPages", "  Done."),
            LogLine("CLarkspurDlg::OnInitDialog", "Start translator..."),
            LogLine("CLarkspurDlg::OnInitDialog", "  OK"),
            LogLine("CLarkspurDlg::OnInitDialog", "Set active tool: 5"),
            LogLine("CLarkspurDlg::OnInitDialog", "Check updates"),
            LogLine("CLarkspurDlg::OnInitDialog", "Done."),
            LogLine("CLarkspurDlg::OnDestroy", "Save settings..."),
            LogLine("CLarkspurDlg::OnDestroy", "Aborting Resolver..."),
            LogLine("CLarkspurDlg::OnDestroy", "  Done!"),
        };
        QCOMPARE(lines.mid(1), expected);  // Country 0: no country lines

        // The selected tool was stored at shutdown; the next start opens it.
        QCOMPARE(CXmlSettings::GetInstance().ReadInt("General", "Tool", -1), 7);
        // The window placement is stored as well, under its group and key text.
        QVERIFY(!CXmlSettings::GetInstance().ReadString("Dialog Positions", "MainDlg", "").empty());
    }

    void countryFailureIsLoggedAndStartUpGoesOn() {
        // Fails the first country step, so the second step must not run.
        ShellServices().loadCountryCodes = [] { throw CQuillException(std::string("Countries.dat is damaged")); };
        bool rangesLoaded = false;
        ShellServices().loadCountryRanges = [&] { rangesLoaded = true; };
        // Closes the next modal box and keeps its text, so the error neither blocks the test nor
        // goes unchecked.
        const auto box = testsupport::CloseNextModalBox();
        bool started = false;
        auto window = Start(LogSettings() + "<Country>1</Country>", &started);
        QVERIFY(!box->isEmpty());
        QVERIFY(started);
        // Ranges are skipped once the codes have failed to load.
        QVERIFY(!rangesLoaded);
        const QStringList lines = ReadLog();
        const QString function = "CLarkspurApp::InitInstance";
        const int at = lines.indexOf(LogLine("CLarkspurApp::InitInstance", "Load country database..."));
        // Greater than 0 because the settings line always comes first.
        QVERIFY(at > 0);
        // The two lines right after the heading: the step that was tried, then the exception text.
        QCOMPARE(lines.mid(at + 1, 2), QStringList({LogLine("CLarkspurApp::InitInstance", "  country.LoadCountryCodes"),
                                                    LogLine("CLarkspurApp::InitInstance",
                                                            "  country.Exception: Countries.dat is damaged")}));
        (void)function;
    }

    void missingLanguageFallsBackThenStops() {
        bool started = false;
        // Missing.rc does not exist, but the defaults give English.rc as LanguageDefault, so
        // start-up goes on in English.
        auto window = Start(LogSettings() + "<Language>Missing.rc</Language>", &started);
        QVERIFY(started);
        QVERIFY(ReadLog().contains(LogLine("CLarkspurApp::InitInstance", "Load default language...")));
        // The fallback does not rewrite the stored choice, so the next start tries Missing.rc
        // again.
        QCOMPARE(AppSettings().General.Language.Get(), std::string("Missing.rc"));  // left as it was
        window.reset();

        const auto box = testsupport::CloseNextModalBox();
        // Here the default names a missing file too; with no language at all the box is shown and
        // StartUp returns false.
        window = Start("<Language>Missing.rc</Language><LanguageDefault>Gone.rc</LanguageDefault>", &started);
        QVERIFY(!box->isEmpty());
        QVERIFY(!started);
        QVERIFY(!window);
    }

    void toolBarFollowsTheSelectedTool() {
        using V = QVector<int>;
        // The three commands on every tool's bar; tools 4, 6, 7 and 8 add nothing to them.
        const V common = {32920, 32922, 32919};
        const struct {
            int tool;
            V buttons;
        } table[] = {
            {0, {32920, 32921, 32793, 32851, 32817, 32838, 32922, 32919}},
            {1, {32920, 32921, 32922, 32919}},
            {2, {32920, 32921, 32922, 32919}},
            {3, {32920, 32921, 32882, 32880, 32838, 32922, 32919}},
            {4, common},
            {5, {32920, 32921, 32922, 32919}},
            {6, common},
            {7, common},
            {8, common},
            {9, {32920, 32984, 32985, 32986, 32922, 32919}},
        };
        for (const auto& row : table) {
            // Each tool's bar is derived from its menu command alone, with no window needed.
            QCOMPARE(ButtonsOnly(ToolBarCommands(kTools[row.tool].menuCommand)), row.buttons);
        }

        // Starting with HTTP Checker, then switching to Statistics.
        auto window = Start("<Tool>9</Tool>");
        QVERIFY(window);
        QCOMPARE(ButtonsOnly(window->ToolBar()->Commands()), table[9].buttons);
        // Each command, separators included, is backed by exactly one action.
        QCOMPARE(window->ToolBar()->actions().size(), window->ToolBar()->Commands().size());
        // Switching tools rebuilds the bar for the new tool.
        window->SetActiveTool(1);
        QCOMPARE(ButtonsOnly(window->ToolBar()->Commands()), table[1].buttons);
        // The tool list follows, and picking an item selects its tool.
        QCOMPARE(window->ToolList()->currentRow(), 1);
        // Selecting a row in the list selects the tool with the same index.
        window->ToolList()->setCurrentRow(3);
        QCOMPARE(window->ActiveTool(), 3);
        QCOMPARE(ButtonsOnly(window->ToolBar()->Commands()), table[3].buttons);
    }

    void outOfRangeToolSelectsNothing() {
        // A stored tool that has no page stays the active tool rather than being corrected.
        auto window = Start("<Tool>12</Tool>");
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->ActiveTool(), 12);
        QVERIFY(!window->SelectedPage());
        QCOMPARE(window->ToolList()->currentRow(), -1);
        // No page is visible while nothing is selected.
        for (int tool = 0; tool < tool::Count; ++tool) QVERIFY(!window->Page(tool)->isVisible());
        // Choosing a real tool afterwards shows its page.
        window->SetActiveTool(2);
        QVERIFY(window->Page(2)->isVisible());
    }

    void sendToPutsTheAddressIntoTheTool() {
        auto window = Start("<Tool>0</Tool>");
        QVERIFY(window);
        const unsigned char loopback[4] = {127, 0, 0, 1};
        uint32_t address;
        memcpy(&address, loopback, 4);
        // The second argument is the target tool; the call switches to that tool and fills its
        // host box.
        window->OnSendIpAddress(address, 6);
        QCOMPARE(window->ActiveTool(), 6);
        QCOMPARE(window->Page(6)->findChild<QComboBox*>("host")->currentText(), QStringLiteral("127.0.0.1"));

        window->OnSendIp("example.org", 8);
        QCOMPARE(window->ActiveTool(), 8);
        QCOMPARE(window->Page(8)->findChild<QComboBox*>("host")->currentText(), QStringLiteral("example.org"));

        // A page asks through its signal; other targets are ignored.
        emit window->Page(0)->sendIp("10.1.2.3", 7);
        QCOMPARE(window->ActiveTool(), 7);
        QCOMPARE(window->Page(7)->findChild<QComboBox*>("host")->currentText(), QStringLiteral("10.1.2.3"));
        // Target 5 does not take an address, so tool 7 stays active.
        window->OnSendIp("10.9.9.9", 5);
        QCOMPARE(window->ActiveTool(), 7);
    }

    void escapeDoesNotCloseTheWindow() {
        auto window = Start("<Tool>6</Tool>");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Escape goes both to the window and to a child control, and neither closes the window.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTest::keyClick(window->Page(6)->findChild<QComboBox*>("host"), Qt::Key_Escape);
        QVERIFY(window->isVisible());
    }

    void gridColoursReachPagesOfToolsNotSelected() {
        auto window = Start("<Tool>6</Tool>");
        // The list on tool 3's page, which is not the page shown, so the options must reach it
        // anyway.
        CExtReportCtrl* arpList = window->Page(3)->Lists().first();
        CRecordRow first, second;
        first.texts = {"10.0.0.1"};
        second.texts = {"10.0.0.2"};
        arpList->Records()->Append({{1, first}, {2, second}});
        // Row 0 takes GridColor1 from the defaults.
        QCOMPARE(arpList->RowBackground(0), QColor(240, 235, 235));

        AppSettings().General.GridColor1.Set(MakeRgb(200, 220, 240));
        // Pushes the changed options to every page and stores them; the stored key text is "Grid
        // Color 1".
        window->ApplyOptions(false);
        QCOMPARE(arpList->RowBackground(0), QColor(200, 220, 240));
        // Row 1 takes GridColor2, which is white by default.
        QCOMPARE(arpList->RowBackground(1), QColor(255, 255, 255));
        QCOMPARE(CXmlSettings::GetInstance().ReadString("General", "Grid Color 1", ""), std::string("200,220,240"));
        // A colour the palette's black text cannot be read on is lightened.
        AppSettings().General.GridColor1.Set(MakeRgb(1, 2, 3));
        window->ApplyOptions(false);
        // A lightness above 100 on Qt's 0 to 255 scale shows the colour was raised enough for
        // black text.
        QVERIFY(arpList->RowBackground(0).lightness() > 100);

        AppSettings().General.UseGridColors.Set(0);
        window->ApplyOptions(false);
        // Rows added after UseGridColors was turned off get no background at all, which is an
        // invalid QColor.
        CExtReportCtrl* httpList = window->Page(9)->Lists().first();
        CRecordRow plain;
        plain.texts = {"1"};
        httpList->Records()->Append({{99, plain}});
        QVERIFY(!httpList->RowBackground(httpList->RowOfKey(99)).isValid());  // no grid colour

        // Copy of a page's list: the row holding the selection mark.
        arpList->SetSelectionMark(1);
        // Column -1 copies the whole row under the selection mark: its seven cells joined by ", ",
        // with empty ones left blank.
        window->Page(3)->CopyCell(arpList, -1);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("10.0.0.2, , , , , , "));
    }

    void saveReportWritesTheSelectedPage() {
        auto window = Start("<Tool>6</Tool>");
        // The proposed name follows from the tool number alone.
        QCOMPARE(CLarkspurDlg::ProposedReportName(6), QStringLiteral("Ping"));
        QCOMPARE(CLarkspurDlg::ProposedReportName(9), QStringLiteral("HTTPChecker"));
        CExtReportCtrl* list = window->Page(6)->Lists().first();
        list->Model()->AppendRow({"1", "127.0.0.1", "localhost", "<b>", "1", ""});
        const QString path = QString::fromStdString(m_dir.File("Ping.HTM"));
        // Writes directly, with no file dialog.
        window->SaveReportTo(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY(html.startsWith("<html>"));
        QVERIFY(html.contains("<title>Ping</title>"));
        QVERIFY(html.contains("127.0.0.1"));

        // A path longer than 260 characters is written where it says.
        const QString folder = QString::fromStdString(m_dir.Path()) + "/" + QString(200, 'f');
        QVERIFY(QDir().mkpath(folder));
        const QString longPath = folder + "/" + QString(80, 'r') + ".htm";
        window->SaveReportTo(longPath);
        QVERIFY(QFile::exists(longPath));

        // A file that cannot be written is named in an error box with the reason.
        const QString missing = QString::fromStdString(m_dir.Path()) + "/no such folder/Ping.htm";
        // Set up before the call, so the error box is closed and its text captured.
        const auto text = testsupport::CloseNextModalBox();
        window->SaveReportTo(missing);
        // The box names the path and the system's text for the error.
        QCOMPARE(*text, "Can't save the report " + missing + ": " + QString::fromUtf8(strerror(ENOENT)));
    }

    void refreshFailureIsLoggedAndShown() {
        auto window = Start(LogSettings());
        CFailingPage page;
        const auto text = testsupport::CloseNextModalBox();
        // The refresh runs at once: its log line and its box are there right after the call.
        page.RequestRefresh();
        // The logged number is the error code carried by the exception.
        QCOMPARE(ReadLog().last(), LogLine("CRoutePage::OnRefresh", "  exception: 2"));
        QVERIFY(text->endsWith(QString::fromUtf8(strerror(ENOENT))));
        QCOMPARE(CPageBase::FormatError(ENOENT), QString::fromUtf8(strerror(ENOENT)));
    }

    void everyToolIsRegisteredWithItsPageVerbsAndHelp() {
        auto window = Start("");
        CLarkspurApp app;
        const CToolRegistry& tools = app.Tools();
        // Every tool has a registration in the default registry.
        QVERIFY(tools.MissingTools().empty());
        tools.RegisterReportVerbs();
        const QString helpFolder = qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/help/";
        std::set<std::string> verbs;
        std::set<std::string> groups;
        QCOMPARE(window->ToolList()->count(), int(tool::Count));
        for (int index = 0; index < tool::Count; ++index) {
            // The page in each tool's place is that tool's page.
            QVERIFY(window->Page(index));
            QCOMPARE(window->Page(index)->MenuCommand(), kTools[index].menuCommand);
            const ToolRegistration* entry = tools.Find(index);
            // Each tool claims at least one report verb; each verb must exist and belong to a
            // single tool.
            QVERIFY(!entry->reportVerbs.empty());
            for (const std::string& verb : entry->reportVerbs) {
                QVERIFY2(report::FindVerb(verb), verb.c_str());
                QVERIFY2(verbs.insert(verb).second, verb.c_str());
            }
            // No two tools share a settings group.
            QVERIFY(groups.insert(entry->settingsGroup).second);
            QVERIFY2(QFile::exists(helpFolder + QString::fromStdString(entry->helpPage)), entry->helpPage.c_str());
        }
        // No verb of the command line is left without its tool.
        for (const report::Verb* verb : report::AllVerbs()) QVERIFY2(verbs.count(verb->name), verb->name.c_str());

        // A tool left out is no silently empty page: the window refuses to be built.
        QCOMPARE(CToolRegistry().MissingTools().size(), size_t(tool::Count));
        // Building the window from an empty registry throws instead.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CLarkspurDlg{CToolRegistry()});
    }

    void registeredPageReplacesTheToolsOwn() {
        CPageBase* registered = nullptr;
        // Replaces the Routes page factory before the window is built and keeps the rest of that
        // registration.
        auto window = Start("<Tool>5</Tool>", nullptr, [&registered](CToolRegistry& tools) {
            ToolRegistration routes = *tools.Find(tool::Routes);
            routes.makePage = [&registered](QWidget* parent) {
                registered = new CPageBase(kTools[tool::Routes].menuCommand, parent);
                return registered;
            };
            tools.Add(tool::Routes, routes);
        });
        QVERIFY(registered);
        // The window put the registered page in Routes' place and, with Tool 5 stored, selected
        // it.
        QCOMPARE(window->Page(tool::Routes), registered);
        QCOMPARE(window->SelectedPage(), registered);
        // The bar follows the page's menu command, so it matches the bar of Routes' own page.
        QCOMPARE(ButtonsOnly(window->ToolBar()->Commands()), QVector<int>({32920, 32921, 32922, 32919}));
        // Other tools keep their own page classes.
        QVERIFY(window->Page(tool::Ping)->inherits("CPingPage"));
    }

    void helpSystemToolsAndElevation() {
        // Help: the options' pages, else the contents (a tool's page comes with its registration).
        QCOMPARE(HelpPageForContext(0x200D9), QStringLiteral("options.html"));
        QCOMPARE(HelpPageForContext(0x20066), QStringLiteral("index.html"));
        const QString helpFolder = qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/help/";
        QVERIFY(QFile::exists(helpFolder + "options.html"));

        // Every page in German too, written for it (not a copy of the English one).
        CLarkspurApp app;
        QStringList pages = {"index.html", "options.html"};
        for (int index = 0; index < tool::Count; ++index)
            pages << QString::fromStdString(app.Tools().Find(index)->helpPage);
        for (const QString& page : pages) {
            QFile german(helpFolder + "de/" + page);
            QVERIFY2(german.open(QIODevice::ReadOnly), qPrintable(page));
            // The lang attribute is what shows the German file is a German page and not a copy of
            // the English one.
            QVERIFY2(german.readAll().contains("<html lang=\"de\">"), qPrintable(page));
        }
        // A page missing in the language in use opens in English; only a
        // two-letter code names a language folder.
        testsupport::TempDir help;
        // A scratch help folder: the ping page in both languages, arp only in English.
        QVERIFY(QDir().mkpath(QString::fromStdString(help.File("de"))));
        help.Write("ping.html", "en");
        help.Write("arp.html", "en");
        help.Write("de/ping.html", "de");
        const QString folder = QString::fromStdString(help.Path()) + "/";
        const struct {
            const char* language;
            const char* page;
            const char* expected;
        } cases[] = {{"de", "ping.html", "de/ping.html"}, {"de", "arp.html", "arp.html"}, {"en", "ping.html", "ping.html"},
                     {"fr", "ping.html", "ping.html"},    {"", "ping.html", "ping.html"},  {"..", "ping.html", "ping.html"}};
        // Only de has both its folder and the page. arp falls back to English, fr has no folder,
        // and an empty or ".." code is not two letters, so ".." cannot lead out of the help
        // folder.
        for (const auto& test : cases)
            QCOMPARE(LocalizedHelpFile(folder, test.language, test.page), folder + test.expected);


        // Only root is checked; for other users the result depends on the machine.
        if (geteuid() == 0) QVERIFY(HasAdminRights());
    }

    void nothingToOpenWithTellsWhereToLook() {
        // The offscreen desktop has no browser or file manager: every command
        // that hands something to the desktop names it in a message instead.
        auto window = Start("<Tool>6</Tool>");
        auto text = testsupport::CloseNextModalBox();
        window->OnHelp();
        // The box ends with the help file's full path after a blank line, so it can be opened by
        // hand.
        QVERIFY2(text->endsWith("\n\n" + QString::fromStdString(GetProgramFolder()) + "help/ping.html"), qPrintable(*text));
        QVERIFY(text->startsWith(Tr(IDS_OPEN_BY_HAND)));
        // In German, F1 opens the German page.
        auto german = Start("<Tool>6</Tool><Language>German.rc</Language>");
        text = testsupport::CloseNextModalBox();
        german->OnHelp();
        QVERIFY2(text->endsWith("help/de/ping.html"), qPrintable(*text));
        german.reset();
        // A fresh English window after the German one.
        window = Start("<Tool>6</Tool>");

        // The command below opens the web site stored in the settings; the value is cleared at the
        // end so later tests see none.
        CXmlSettings::GetInstance().WriteString("General", "WebSite", "https://larkspur.example.org/support");
        text = testsupport::CloseNextModalBox();
        window->Command(32836)->trigger();
        QVERIFY2(text->endsWith("\n\nhttps://larkspur.example.org/support"), qPrintable(*text));
        CXmlSettings::GetInstance().WriteString("General", "WebSite", "");
    }

    void desktopToolsOfferOnlyWhatIsInstalled() {
        // Fake tools on a private PATH; each writes the words it was started with.
        testsupport::TempDir bin;
        const std::string record = bin.File("started");
        for (const char* name : {"xfce4-taskmanager", "gnome-control-center", "nm-connection-editor"}) {
            // Each fake records $0 and its arguments in a .part file and then moves it into place,
            // so the record appears whole and the wait below never reads half of it.
            bin.Write(name, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record + ".part' && mv '" + record +
                                ".part' '" + record + "'\n");
            // Owner read and execute only, which is enough for the PATH lookup.
            QVERIFY(QFile::setPermissions(QString::fromStdString(bin.File(name)), QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        // PATH holds only the fakes while the window is built, since that is when the tools are
        // looked up; it is restored right away.
        qputenv("PATH", QByteArray::fromStdString(bin.Path()));
        auto window = Start("");
        qputenv("PATH", path);

        const auto* menu = window->findChild<QMenu*>("desktopTools");
        QVERIFY(menu->menuAction()->isVisible());
        QVector<int> offered;
        for (const QAction* action : menu->actions()) offered << action->data().toInt();
        // One entry for each command whose program was found.
        QCOMPARE(offered, QVector<int>({33029, 33040}));  // no terminal, no configuration editor
        // A command whose program is missing is not created at all.
        QVERIFY(!window->Command(33028));
        // The network settings take the first candidate, started with its fixed words.
        QAction* network = window->Command(33040);
        QCOMPARE(network->text(), Tr(IDS_CMD_NETWORK_SETTINGS));
        // The program runs apart from the test, so QTRY_VERIFY waits for its record to appear.
        network->trigger();
        QTRY_VERIFY(QFile::exists(QString::fromStdString(record)));
        // The program path ($0) comes first, then the fixed argument network.
        QCOMPARE(QString::fromStdString(bin.Read("started")),
                 QString::fromStdString(bin.File("gnome-control-center") + "\nnetwork\n"));

        // Nothing installed: no empty menu.
        qputenv("PATH", QByteArray::fromStdString(m_dir.Path()));
        // The data folder holds no programs, so nothing is found.
        window = Start("");
        qputenv("PATH", path);
        QVERIFY(!window->findChild<QMenu*>("desktopTools")->menuAction()->isVisible());
    }

    void startMinimisedLeavesOnlyTheTrayIcon() {
        ShellServices().systemTrayAvailable = [] { return true; };
        // With a tray, Minimize plus Hide leaves only the tray icon; with Hide 0 the window is
        // minimised instead.
        auto window = Start("<Minimize>1</Minimize><Hide>1</Hide>");
        window->show();
        QTRY_VERIFY(!window->isVisible());
        window = Start("<Minimize>1</Minimize><Hide>0</Hide>");
        window->show();
        QTRY_VERIFY(window->isMinimized());
    }

    void withoutATrayTheWindowIsNeverHidden() {
        // No tray icon to come back through: start minimised, minimise and
        // close-to-tray all leave the window on the task bar.
        ShellServices().systemTrayAvailable = [] { return false; };
        // All three settings that would hide the window are on.
        auto window = Start("<Minimize>1</Minimize><Hide>1</Hide><MinimizeWhenClose>1</MinimizeWhenClose>");
        QVERIFY(!window->TrayShown());
        window->show();
        QTRY_VERIFY(window->isMinimized());
        QVERIFY(window->isVisible());
        window->showNormal();
        window->showMinimized();
        QVERIFY(window->isMinimized());
        QCoreApplication::processEvents();  // the tray path hides on the next turn of the loop
        QVERIFY(window->isVisible());
        window->showNormal();
        // Close is still refused, but the window is only minimised, not hidden.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
    }

    void saveReportCommandAsksForTheFile() {
        auto window = Start("<Tool>6</Tool>");
        // The proposal is the tool's name in the data folder; accepting it writes there.
        const QString chosen = QString::fromStdString(m_dir.File("Ping.htm"));
        QFile::remove(chosen);
        QStringList proposed;
        // Any other modal window is closed. For the file dialog, its proposal is recorded and the
        // dialog accepted as if OK were pressed.
        testsupport::OnNextModalWindow([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog) {
                window->close();
                return;
            }
            proposed = dialog->selectedFiles();
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // The command that asks for a report file.
        window->Command(32831)->trigger();
        QCOMPARE(proposed.size(), 1);
        QCOMPARE(QFileInfo(proposed.first()).fileName(), QStringLiteral("Ping.htm"));
        // Accepting writes to the proposed file in the data folder.
        QVERIFY(QFile::exists(chosen));
    }

    void topmostAndAbout() {
        auto window = Start("<Topmost>0</Topmost>");
        // Each call flips Topmost; the setting, the window flag and the command's check mark
        // follow together.
        window->OnTopmost();
        QCOMPARE(AppSettings().General.Topmost.Get(), 1);
        // The change mark means the new value is saved.
        QVERIFY(AppSettings().General.Topmost.Changed());
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window->Command(32928)->isChecked());
        window->OnTopmost();
        QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));

    }

    void aboutCreditsEachShippedDataSetOnce() {
        auto window = Start("");
        CAboutDlg about;
        QString shown;
        // Gathers the text of every label in the box.
        for (const QLabel* label : about.findChildren<QLabel*>()) shown += label->text();
        // Every data file of the program folder is credited by exactly one entry.
        const QDir program(qEnvironmentVariable("LARKSPUR_PROGRAM_DIR"));
        QStringList files = {"Countries.dat", "GeoBase.dat", "GeoBase6.dat", "GeoBase.idx", "AsnBase.dat", "Whois.xml"};
        // Adds every data file actually shipped, so a new file without a credit fails the check.
        files += program.entryList({"*.dat", "*.idx", "*.xml"}, QDir::Files);
        files.removeDuplicates();
        for (const QString& file : files) {
            // Counts the entries that name the file; exactly one must.
            int credits = 0;
            for (const ShippedDataSet& data : ShippedDataSets())
                credits += int(std::count(data.files.begin(), data.files.end(), file.toStdString()));
            QVERIFY2(credits == 1, qPrintable(file));
        }
        // Each set once in what the box shows, the AS data with the sources its licence names.
        QTextDocument document;
        // Parsing as HTML and taking the plain text drops the markup, so names are counted as the
        // reader sees them.
        document.setHtml(shown);
        const QString text = document.toPlainText();
        QCOMPARE(text.count("geo-whois-asn-country"), 1);
        QCOMPARE(text.count("ip-location-db asn"), 1);
        QCOMPARE(text.count("iso-codes"), 1);
        for (const char* credit : {"RouteViews", "DB-IP", "NRO", "whoisserver-world", "Mark James", "CC BY 4.0", "ISC"})
            QVERIFY2(text.contains(credit), credit);
        // The link is checked in the raw HTML, because the plain text drops it.
        QVERIFY(shown.contains("href=\"https://db-ip.com\""));
    }

    void closeHidesToTrayWhenAskedAndExitEnds() {
        ShellServices().systemTrayAvailable = [] { return true; };
        // MinimizeWhenClose with a tray available turns close into hiding.
        auto window = Start("<MinimizeWhenClose>1</MinimizeWhenClose>");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->close());  // hidden, not closed
        QVERIFY(!window->isVisible());
        window->RestoreFromTray();
        QVERIFY(window->isVisible());
        // Exit ends the program even though close only hides it.
        window->OnExit();
        QVERIFY(!window->isVisible());
    }
};

// Creates the QApplication and runs the private slots in order, with initTestCase first and
// cleanup after each one.
QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
