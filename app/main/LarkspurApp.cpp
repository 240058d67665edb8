#include "app/main/LarkspurApp.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include "app/DiagnosticLog.h"
#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/main/AllTools.h"
#include "app/main/CrashReporter.h"
#include "app/ui/AppInfo.h"
#include "app/ui/LarkspurDlg.h"
#include "app/ui/PageBase.h"
#include "app/ui/ShellServices.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/UiText.h"
#include "core/QuillException.h"
#include "core/QuillThread.h"
#include "controls/FlagIcons.h"
#include "country/CountryFlags.h"
#include "names/CountryDatabase.h"
#include "names/CountryPrefixFiles.h"
#include "names/HostCache.h"
#include "names/Resolver.h"
#include "netstat/QuillConnectTable.h"
#include "monitor/XmlDatabase.h"
#include "arp/QuillArpTable.h"
#include "platform/signals/ShutdownSignals.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr const char* kFunction = "CLarkspurApp::InitInstance";

void LoadCountryData() {
    Log(kFunction, "Load country database...");
    try {
        const CShellServices& services = ShellServices();
        Log(kFunction, "  country.LoadCountryCodes");
        if (services.loadCountryCodes) services.loadCountryCodes();
        Log(kFunction, "  country.LoadCountryDatabase");
        if (services.loadCountryRanges) services.loadCountryRanges();
    } catch (const CQuillException& error) {
        Log(kFunction, "  country.Exception: %s", error.what());
        QMessageBox::critical(nullptr, QString::fromUtf8(kAppTitle), QString::fromUtf8(error.what()));
    }
}

// Qt's own texts (file dialogs, standard buttons) from the toolkit's
// translations, and its number and date formats, in the loaded language.
// A missing translation file leaves those texts in English.
void ApplyToolkitLanguage() {
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QLocale locale = LanguageLocale();
    QLocale::setDefault(locale);
    if (locale.language() == QLocale::English) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        Log(kFunction, "  no toolkit translation for %s", locale.name().toUtf8().constData());
        delete translator;
    }
}

// With LARKSPUR_SCREENSHOT_DIR set, the program selects every tool in turn,
// saves a picture of the window for each ("<index>-<tool>.png") and ends:
// the documentation and the visual check of a build use it.
void TakeScreenshots(CLarkspurDlg* window, const QString& folder) {
    QDir().mkpath(folder);
    auto tool = std::make_shared<int>(0);
    auto* timer = new QTimer(window);
    timer->setInterval(300);
    QObject::connect(timer, &QTimer::timeout, window, [window, folder, tool, timer] {
        if (*tool > 0) {
            const int shown = *tool - 1;
            window->grab().save(QStringLiteral("%1/%2-%3.png")
                                    .arg(folder).arg(shown).arg(CLarkspurDlg::ProposedReportName(shown)));
        }
        if (*tool == tool::Count) {
            timer->stop();
            window->close();
            return;
        }
        window->SetActiveTool((*tool)++);
    });
    timer->start();
}

// With LARKSPUR_EXIT_AFTER_FIRST_PAINT set, the program writes "painted" on
// its standard output as soon as the NetStat page has been painted for the
// first time, and closes: the start-up benchmark times launches with it.
class CFirstPaintExit : public QObject {
public:
    CFirstPaintExit(CLarkspurDlg* window, QWidget* page) : QObject(window), m_window(window), m_page(page) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != m_page && !m_page->isAncestorOf(widget)) return false;
        qApp->removeEventFilter(this);
        // Queued, so that the whole paint (and its flush to the screen) is done.
        QTimer::singleShot(0, m_window, [window = m_window] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            window->close();
        });
        return false;
    }

private:
    CLarkspurDlg* m_window;
    QWidget* m_page;
};
}  // namespace

// The services this build has; entries already set (by a test) are kept.
static void ProvideServices(CShellServices& services) {
    if (!services.loadHostCache) {
        services.loadHostCache = [] {
            const std::string path = GetDataFolder() + "hosts.ini";
            if (CQuillHostCache::GetInstance().LoadHostsFile(path))
                Log(kFunction, "  %s: lines after the first %llu skipped", path.c_str(),
                    static_cast<unsigned long long>(CQuillHostCache::kMaxHostsLines));
        };
    }
    if (!services.setHostCacheEnabled) {
        services.setHostCacheEnabled = [](bool enabled) { CQuillHostCache::GetInstance().Enabled = enabled; };
    }
    if (!services.startResolver) {
        services.startResolver = [] {
            try {
                CQuillResolver::GetInstance().Start();
                return true;
            } catch (const CQuillException&) {
                return false;
            }
        };
    }
    if (!services.abortResolver) services.abortResolver = [] { CQuillResolver::GetInstance().Abort(); };
    if (!services.loadCountryCodes) {
        services.loadCountryCodes = [] {
            CCountryDatabase::GetInstance().LoadCountryCodes(GetProgramFolder() + "Countries.dat");
        };
    }
    if (!services.loadCountryRanges) {
        services.loadCountryRanges = [] { LoadCountryPrefixFiles(CCountryDatabase::GetInstance(), GetProgramFolder()); };
    }
    SetFlagIconProvider([](const std::string& code) {
        const QIcon* flag = GetFlagIcon(code.c_str());
        return flag ? *flag : QIcon();
    });
    // The rule file: loaded before the pages are built, stored and written at shutdown.
    if (!services.loadRules) {
        services.loadRules = [] {
            CXmlDatabase& store = CXmlDatabase::GetInstance();
            store.Open(CXmlDatabase::DefaultPath());
            store.LoadConnectRules(CQuillConnectTable::GetInstance());
            store.LoadArpRules(CQuillArpTable::GetInstance());
        };
    }
    if (!services.storeRules) {
        services.storeRules = [] {
            CXmlDatabase& store = CXmlDatabase::GetInstance();
            store.StoreConnectRules(CQuillConnectTable::GetInstance());
            store.StoreArpRules(CQuillArpTable::GetInstance());
            store.Save();
        };
    }
}

CLarkspurApp::CLarkspurApp() { RegisterAllTools(m_tools); }

bool CLarkspurApp::LoadLanguage() {
    const CGeneralSettings& general = AppSettings().General;
    const std::string folder = GetLanguageFolder(GetProgramFolder());
    Log(kFunction, "Load language...");
    if (LoadLanguageFile(folder + general.Language.Get())) return true;
    Log(kFunction, "Load default language...");
    return LoadLanguageFile(folder + general.LanguageDefault.Get());
}

bool CLarkspurApp::StartUp() {
    // Installing the crash reporter never stops the start-up.
    InstallCrashReporter(GetDataFolder(), kAppTitle, kAppVersion);

    CXmlSettings& doc = CXmlSettings::GetInstance();
    doc.Open(GetSettingsPath());
    const bool logEnabled = doc.IsLogEnabled();
    ConfigureLog(doc.GetLogPath(), logEnabled);
    CQuillThread::SetErrorHandler(
        [](const std::string& what) { Log("CQuillThread::Run", "  exception: %s", what.c_str()); });

    Log(kFunction, "Loading settings...");
    CGeneralSettings& general = AppSettings().General;
    general.Load(doc);
    if (general.WaveFile.Get().empty()) general.WaveFile.Set(GetProgramFolder() + "beep.wav");

    // Every tool is linked in by name (AllTools.cpp); an entry left
    // incomplete is a fault of the build, told before any window shows.
    if (const std::vector<int> missing = m_tools.MissingTools(); !missing.empty()) {
        Log(kFunction, "Tool %d is not registered.", missing.front());
        std::fprintf(stderr, "larkspur: this build lacks tool %d\n", missing.front());
        return false;
    }

    Log(kFunction, "Setup UI...");
    ApplyLook(general);

    if (!LoadLanguage()) {
        QMessageBox::critical(nullptr, QString::fromUtf8(kAppName),
                              QStringLiteral("Can't load language library, please reinstall the program!"));
        return false;
    }

    ApplyToolkitLanguage();

    CShellServices& services = ShellServices();
    ProvideServices(services);
    services.loadHostCache();
    if (services.setHostCacheEnabled) services.setHostCacheEnabled(general.CacheDNS.Get() != 0);

    if (general.Country.Get() == 1) LoadCountryData();
    return true;
}

CLarkspurDlg* CLarkspurApp::CreateMainWindow() {
    Log(kFunction, "Create UI form...");
    return new CLarkspurDlg(m_tools);
}

void CLarkspurApp::CleanUp() { UninstallCrashReporter(); }

int CLarkspurApp::InitInstance(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppName));
    QApplication::setApplicationVersion(QString::fromUtf8(kAppVersion));
    // Hidden to the tray is not closed: only Exit or a real close ends the program.
    QApplication::setQuitOnLastWindowClosed(true);

    // A second start on the same data folder shows the running window and ends.
    CSingleInstance instance(QString::fromStdString(GetDataFolder()));
    if (!instance.Claim()) {
        if (instance.ActivateRunning()) return 0;
        std::fprintf(stderr, "larkspur: another copy runs on %s but does not answer\n", GetDataFolder().c_str());
        return 1;
    }

    // Logout, `kill` and Ctrl+C run the same shutdown as Exit. The notifier
    // fires only inside the event loop, so a request during start-up waits
    // for the window and then closes it.
    QPointer<CLarkspurDlg> mainWindow;
    std::unique_ptr<QSocketNotifier> signalNotifier;  // destroyed before mainWindow, which it uses
    if (const int signalFd = platform::InstallShutdownSignals(); signalFd >= 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [signalFd, &mainWindow] {
            const int signal = platform::TakeShutdownSignal(signalFd);
            if (signal == 0) return;
            Log(kFunction, "Signal %d: shutting down.", signal);
            if (mainWindow) {
                mainWindow->OnExit();
            } else {
                QCoreApplication::quit();
            }
        });
    }

    if (!StartUp()) {
        CleanUp();
        return 1;
    }
    int result = 0;
    {
        CLarkspurDlg* window = CreateMainWindow();
        mainWindow = window;
        QObject::connect(&instance, &CSingleInstance::activationRequested, window, [window] {
            Log(kFunction, "Activated by a second start.");
            window->RestoreFromTray();
        });
        window->show();
        if (const QString shots = qEnvironmentVariable("LARKSPUR_SCREENSHOT_DIR"); !shots.isEmpty()) {
            TakeScreenshots(window, shots);
        }
        if (qEnvironmentVariableIsSet("LARKSPUR_EXIT_AFTER_FIRST_PAINT")) {
            QWidget* netstat = window->Page(tool::NetStat);
            new CFirstPaintExit(window, netstat ? netstat : window);
        }
        result = app.exec();
        delete window;
    }
    CleanUp();
    return result;
}
