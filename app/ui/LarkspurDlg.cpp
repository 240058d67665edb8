/*
 * Builds and runs the main window: a tool list beside a scrolling stack of tool pages, menus, a
 * tool bar, a status bar and a tray icon, all driven from one map of commands to QActions. The
 * constructor needs a fixed order: commands first, then the menus and tool bar that look them up,
 * then the pages, then the stored tool is selected. SetActiveTool is the single path for switching
 * pages; it keeps list row, stack, tool menu check, tool bar set and page command states in step.
 * Settings are read at start and written in batches, on options changes and in the destructor.
 */
#include "app/ui/LarkspurDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <pwd.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "app/DiagnosticLog.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/AdminRights.h"
#include "app/ui/AppInfo.h"
#include "app/ui/FileNoticeBox.h"
#include "app/ui/HelpViewer.h"
#include "app/ui/PageBase.h"
#include "app/ui/ShellServices.h"
#include "app/ui/SystemTools.h"
#include "app/ui/ToolBarLayout.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/IconListBox.h"
#include "controls/OpenExternal.h"
#include "controls/QuillToolBar.h"

// The options dialog, the look and the update check come with the options
// library when the build has it.
#if __has_include("app/ui/options/OptionsDlg.h")
#include "app/ui/options/OptionsDlg.h"
#include "app/ui/options/Theme.h"
#include "app/ui/options/UpdateDlg.h"
// Defined only when the options headers exist; every options, theme and update-check branch below
// depends on it.
#define LARKSPUR_HAS_OPTIONS_DIALOG 1
#endif

namespace {
// Function names passed to Log so each line tells which step of start-up, shutdown or page
// creation wrote it.
constexpr const char* kInitFunction = "CLarkspurDlg::OnInitDialog";
constexpr const char* kDestroyFunction = "CLarkspurDlg::OnDestroy";
constexpr const char* kPagesFunction = "CLarkspurDlg::InitPages";

// Show states of the stored placement.
constexpr int kShowNormal = 1;
// Written by SavePlacement from the window state; RestorePlacement reads only the rectangle.
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// Icons come from the resource folder as ":/icons/<name>.svg".
QIcon ResourceIcon(const QString& name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(name)); }

// A menu text without the accelerator hint after a tab ("&Save Report...\tCtrl+S");
// the shortcut itself is set on the action.
QString MenuText(uint32_t number) { return Tr(number).section(QLatin1Char('\t'), 0, 0); }

// Shortcut to the general settings group used throughout the window.
CGeneralSettings& General() { return AppSettings().General; }

// Tools menu order: NetStat, Statistics, IP Config, Routes, ARP, DNS Query,
// Ping, Tracer, Whois, HTTP Checker.
constexpr int kToolsMenuOrder[] = {tool::NetStat, tool::Statistics, tool::IpConfig, tool::Routes, tool::Arp,
                                   tool::DnsQuery, tool::Ping, tool::Tracer, tool::Whois, tool::HttpChecker};

// Tool-bar commands: text string and icon.
struct BarButton {
    // Command id; the same id is the key of the window's action map.
    int command;
    // String id used for the button text, and without "&" for its tooltip and icon text.
    uint32_t text;
    const char* icon;
};
// Each entry gets its own action in InitCommands, separate from the menu command of the same
// meaning; kArpAddToRules and kArpHide reuse the texts of their connection counterparts.
constexpr BarButton kBarButtons[] = {
    {cmd::kBarSaveReport, IDS_TOOLBAR_SAVE_REPORT, "save-report"}, {cmd::kBarRefresh, IDS_TOOLBAR_REFRESH, "refresh"},
    {cmd::kBarOptions, IDS_TOOLBAR_OPTIONS, "options"},        {cmd::kBarHelp, IDS_TOOLBAR_HELP, "help"},
    {cmd::kCloseConnection, IDS_TOOLBAR_CLOSE_CONNECTION, "close-connection"}, {cmd::kAddToRules, IDS_TOOLBAR_ADD_TO_RULES, "add-rule"},
    {cmd::kHideConnection, IDS_TOOLBAR_HIDE, "hide"},       {cmd::kMonitor, IDS_TOOLBAR_MONITOR, "monitor"},
    {cmd::kArpAddToRules, IDS_TOOLBAR_ADD_TO_RULES, "add-rule"},    {cmd::kArpHide, IDS_TOOLBAR_HIDE, "hide"},
    {cmd::kHttpStart, IDS_TOOLBAR_START, "start"},           {cmd::kHttpPause, IDS_TOOLBAR_PAUSE, "pause"},
    {cmd::kHttpStop, IDS_TOOLBAR_STOP, "stop"},
};

// Page commands are handled by the selected page through OnToolCommand and follow its enabled and
// checked states; the other bar buttons act on the whole window.
bool IsPageCommand(int command) {
    switch (command) {
    case cmd::kCloseConnection: case cmd::kAddToRules: case cmd::kHideConnection: case cmd::kMonitor:
    case cmd::kArpAddToRules: case cmd::kArpHide: case cmd::kHttpStart: case cmd::kHttpPause:
    case cmd::kHttpStop:
        return true;
    default:
        return false;
    }
}

// The effective user's name, or its numeric id when the account has no passwd entry, with "
// (admin)" added when HasAdminRights holds.
QString UserText() {
    const passwd* user = getpwuid(geteuid());
    QString name = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
    return HasAdminRights() ? name + QStringLiteral(" (admin)") : name;
}
}  // namespace

// Without the options library the look is always the Fusion style, whatever the settings say.
void ApplyLook(const CGeneralSettings& general) {
#ifdef LARKSPUR_HAS_OPTIONS_DIALOG
    ApplyTheme(ChosenStyle(QString::fromStdString(general.Style.Get()), general.Theme.Get()),
               EColorScheme(general.Colors.Get()));
#else
    (void)general;
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
#endif
}

// Missing tool registrations are refused before any widget is built, naming the first missing tool
// id.
CLarkspurDlg::CLarkspurDlg(const CToolRegistry& tools, QWidget* parent) : QMainWindow(parent), m_tools(tools) {
    if (const std::vector<int> missing = m_tools.MissingTools(); !missing.empty())
        throw std::invalid_argument("tool " + std::to_string(missing.front()) + " is not registered");
    // Shell resources are set up before any icon or page is made.
    InitShellResources();
    setObjectName(QStringLiteral("MainDlg"));
    setWindowIcon(ResourceIcon(QStringLiteral("larkspur")));
    // Damaged files kept aside during start-up are told as soon as the window shows.
    m_fileNotices = new CFileNoticeBox(this);

    // Each list row stores a page index; the row-change handler maps it back and switches tool.
    m_toolList = new CIconListBox(this);
    m_toolList->setObjectName(QStringLiteral("toolList"));
    m_stack = new QStackedWidget(this);
    // A page wider or taller than the window scrolls, so the window can be
    // tiled to half a screen whatever the page needs.
    auto* pageArea = new QScrollArea(this);
    pageArea->setObjectName(QStringLiteral("pageArea"));
    // Resizable, so the stack fills the area when the window is larger than the page and scrolls
    // only when it is smaller.
    pageArea->setWidget(m_stack);
    pageArea->setWidgetResizable(true);
    pageArea->setFrameShape(QFrame::NoFrame);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_toolList);
    splitter->addWidget(pageArea);
    // Extra width goes to the page area; the tool list keeps its width and cannot be collapsed.
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(0, false);
    // These start widths add up to the default width of 1100 set in RestorePlacement.
    splitter->setSizes({170, 930});
    setCentralWidget(splitter);
    connect(m_toolList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 comes when the selection is cleared; it must not switch the tool.
        if (row >= 0) SetActiveTool(m_toolList->PageIndex(row));
    });

    CShellServices& services = ShellServices();
    Log(kInitFunction, "Read monitor config.");
    // Each shell service is optional and skipped when not set.
    if (services.loadRules) services.loadRules();

    Log(kInitFunction, "Run hostname resolver thread.");
    // A resolver that fails to start only warns; the window is built all the same.
    if (services.startResolver && !services.startResolver()) {
        QMessageBox::critical(this, QString::fromUtf8(kAppTitle), Tr(IDS_RESOLVER_START_FAILED));
    }

    setWindowTitle(QString::fromUtf8(kAppTitle));

    Log(kInitFunction, "Init system tray.");
    InitTray();

    Log(kInitFunction, "Init commands.");
    // Must run before InitMenu and InitToolBar, which look up the actions it creates in m_actions.
    InitCommands();

    Log(kInitFunction, "Setup dialog positions.");
    RestorePlacement();

    Log(kInitFunction, "Init dialog bars.");
    InitMenu();
    InitToolBar();

    Log(kInitFunction, "Init dialog pages.");
    // Pages come after the tool bar, since page signals wired here call UpdateStatus, which uses
    // its labels.
    InitPages();

    Log(kInitFunction, "Start translator...");
    // Every text was taken from the language table as it was created.
    Log(kInitFunction, "  OK");

    // The stored tool is selected only after all pages exist; an index with no page leaves the
    // blank page shown.
    const int tool = General().Tool.Get();
    Log(kInitFunction, "Set active tool: %d", tool);
    SetActiveTool(tool);

    // Only the value 1 turns stay-on-top on.
    if (General().Topmost.Get() == 1) ApplyTopmost(true);

    Log(kInitFunction, "Check updates");
#ifdef LARKSPUR_HAS_OPTIONS_DIALOG
    m_updates = new CUpdateController(General(), this);
    // The check-updates action was created disabled in InitCommands; it works only from here on.
    connect(m_actions.value(cmd::kCheckUpdates), &QAction::triggered, m_updates, &CUpdateController::CheckNow);
    m_actions.value(cmd::kCheckUpdates)->setEnabled(true);
    m_updates->ScheduleUpdateCheck();
#endif

    // Polls every 100 ms until the window is first visible; OnStartTimer then applies the
    // start-minimized setting once and stops the timer.
    m_startTimer = new QTimer(this);
    m_startTimer->setInterval(100);
    connect(m_startTimer, &QTimer::timeout, this, &CLarkspurDlg::OnStartTimer);
    m_startTimer->start();

    Log(kInitFunction, "Done.");
}

// The destructor writes all state inside one batch, so the settings file is saved once at
// EndBatch.
CLarkspurDlg::~CLarkspurDlg() {
    Log(kDestroyFunction, "Save settings...");
    CXmlSettings& doc = CXmlSettings::GetInstance();
    // Every group, placement and list column below goes into one save.
    doc.BeginBatch();
    // The selected tool is written only when it differs from the stored value.
    if (m_selectedTool != General().Tool.Get()) General().Tool.Set(m_selectedTool);
    General().Save(doc);

    CShellServices& services = ShellServices();
    if (services.storeRules) services.storeRules();

    Log(kDestroyFunction, "Aborting Resolver...");
    // The resolver is aborted after the rules are stored and before the pages go.
    if (services.abortResolver) services.abortResolver();
    Log(kDestroyFunction, "  Done!");

    SavePlacement();
    // The pages go first, each saving its own group and list columns into the batch.
    for (QPointer<CPageBase>& page : m_pages) delete page.data();
    doc.EndBatch();
}

// The action keeps its command id in data() and is stored under that id; the menus, tool bar and
// command updates all find it there.
QAction* CLarkspurDlg::AddCommand(int command, const QString& text, const QString& icon) {
    auto* action = new QAction(text, this);
    if (!icon.isEmpty()) action->setIcon(ResourceIcon(icon));
    action->setData(command);
    m_actions.insert(command, action);
    return action;
}

void CLarkspurDlg::InitCommands() {
    // Connects an action's triggered signal to a member slot of the window.
    auto connectTo = [this](QAction* action, auto slot) { connect(action, &QAction::triggered, this, slot); };

    QAction* save = AddCommand(cmd::kSaveReport, MenuText(IDS_CMD_SAVE_REPORT), QStringLiteral("save-report"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connectTo(save, &CLarkspurDlg::OnSaveReport);
    connectTo(AddCommand(cmd::kExit, MenuText(IDS_CMD_EXIT)), &CLarkspurDlg::OnExit);

    // One exclusive group for the tool commands, so checking one tool unchecks the one before.
    auto* toolGroup = new QActionGroup(this);
    for (int index = 0; index < tool::Count; ++index) {
        QAction* action = AddCommand(kTools[index].menuCommand, MenuText(kTools[index].menuString),
                                     QString::fromLatin1(kTools[index].icon));
        action->setCheckable(true);
        toolGroup->addAction(action);
        // The loop index is captured, so each tool action selects its own page.
        connect(action, &QAction::triggered, this, [this, index] { SetActiveTool(index); });
    }

    // Only the desktop tools installed here get a command; the status tip
    // shows the command line that starts each.
    for (const FoundDesktopTool& found : FindDesktopTools()) {
        QAction* action = AddCommand(found.command, MenuText(found.text));
        QStringList words;
        for (const std::string& word : found.argv) words << QString::fromStdString(word);
        action->setStatusTip(words.join(QLatin1Char(' ')));
        action->setToolTip(action->statusTip());
        m_desktopTools << action;
        // The found tool is captured by value, so the action keeps its command line after the loop
        // ends.
        connect(action, &QAction::triggered, this, [this, found] { StartDesktopTool(found, this); });
    }

    QAction* refresh = AddCommand(cmd::kRefresh, MenuText(IDS_CMD_REFRESH), QStringLiteral("refresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    connectTo(refresh, &CLarkspurDlg::OnRefresh);
    QAction* topmost = AddCommand(cmd::kTopmost, MenuText(IDS_CMD_TOPMOST));
    topmost->setCheckable(true);
    // Starts checked from the stored setting; OnTopmost keeps the check and the setting in step
    // later on.
    topmost->setChecked(General().Topmost.Get() == 1);
    connectTo(topmost, &CLarkspurDlg::OnTopmost);
    // The language command opens the options dialog on its language page.
    connect(AddCommand(cmd::kLanguage, MenuText(IDS_CMD_LANGUAGE)), &QAction::triggered, this, [this] { OnOptions(true); });
    connect(AddCommand(cmd::kOptions, MenuText(IDS_CMD_OPTIONS), QStringLiteral("options")), &QAction::triggered, this,
            [this] { OnOptions(false); });

    QAction* contents = AddCommand(cmd::kHelpContents, MenuText(IDS_CMD_CONTENTS), QStringLiteral("help"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    connectTo(contents, &CLarkspurDlg::OnHelp);
    connect(AddCommand(cmd::kSupport, MenuText(IDS_CMD_SUPPORT)), &QAction::triggered, this, [this] {
        // An empty WebSite setting opens the help contents page instead of a site.
        const std::string site = CXmlSettings::GetInstance().ReadString("General", "WebSite", "");
        if (site.empty()) {
            OpenHelp(this, kHelpContextNoTool);
        } else {
            OpenExternal(this, QUrl(QString::fromStdString(site)));
        }
    });
    AddCommand(cmd::kCheckUpdates, MenuText(IDS_CMD_CHECK_UPDATES))->setEnabled(false);  // until the update check is set up
    connectTo(AddCommand(cmd::kAbout, MenuText(IDS_CMD_ABOUT), QStringLiteral("about")), &CLarkspurDlg::OnAbout);

#ifndef LARKSPUR_HAS_OPTIONS_DIALOG
    // Without the options library both options commands stay disabled; InitToolBar copies this
    // state to the options bar button.
    m_actions.value(cmd::kOptions)->setEnabled(false);
    m_actions.value(cmd::kLanguage)->setEnabled(false);
#endif

    // Tool-bar buttons: their own texts, tooltips without "&".
    for (const BarButton& button : kBarButtons) {
        // Bar buttons keep their "&" in the text; TrPlain removes it for the tooltip and icon
        // text.
        QAction* action = AddCommand(button.command, Tr(button.text), QString::fromLatin1(button.icon));
        action->setToolTip(TrPlain(button.text));
        action->setIconText(TrPlain(button.text));
        const int command = button.command;
        // All bar buttons go through OnToolCommand here; InitToolBar adds the window-level slots
        // for the four non-page ones, which OnToolCommand ignores unless the page enables them.
        connect(action, &QAction::triggered, this, [this, command] { OnToolCommand(command); });
    }
    // Monitor is the only checkable bar button, so UpdatePageCommands copies the page's checked
    // state only for it.
    m_actions.value(cmd::kMonitor)->setCheckable(true);
}

void CLarkspurDlg::InitMenu() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(Tr(IDS_MENU_FILE));
    file->addAction(m_actions.value(cmd::kSaveReport));
    file->addSeparator();
    file->addAction(m_actions.value(cmd::kExit));

    QMenu* tools = bar->addMenu(Tr(IDS_MENU_TOOLS));
    // Tool entries are added in kToolsMenuOrder; each action is the one made in InitCommands.
    for (int index : kToolsMenuOrder) tools->addAction(m_actions.value(kTools[index].menuCommand));
    QAction* separator = tools->addSeparator();
    QMenu* desktopTools = tools->addMenu(Tr(IDS_MENU_DESKTOP_TOOLS));
    desktopTools->setObjectName(QStringLiteral("desktopTools"));
    desktopTools->addActions(m_desktopTools);
    // Nothing installed: no empty menu.
    desktopTools->menuAction()->setVisible(!m_desktopTools.isEmpty());
    separator->setVisible(!m_desktopTools.isEmpty());

    QMenu* view = bar->addMenu(Tr(IDS_MENU_VIEW));
    view->setObjectName(QStringLiteral("viewMenu"));
    view->addAction(m_actions.value(cmd::kRefresh));
    view->addAction(m_actions.value(cmd::kTopmost));
    QAction* pageEntries = view->addSeparator();
    // The selected page's own entries go above the separator while the menu is open.
    connect(view, &QMenu::aboutToShow, this, [this, view, pageEntries] {
        // The previous page's entries are removed each time before the current page's are
        // inserted, so switching tools never leaves stale entries.
        for (QAction* action : std::exchange(m_pageViewActions, {})) view->removeAction(action);
        if (const CPageBase* page = SelectedPage()) m_pageViewActions = page->ViewMenuActions();
        // Inserted just before the separator, so page entries sit between Topmost and the language
        // and options commands.
        view->insertActions(pageEntries, m_pageViewActions);
    });
    view->addAction(m_actions.value(cmd::kLanguage));
    view->addAction(m_actions.value(cmd::kOptions));

    QMenu* help = bar->addMenu(Tr(IDS_MENU_HELP));
    help->addAction(m_actions.value(cmd::kHelpContents));
    help->addAction(m_actions.value(cmd::kSupport));
    help->addAction(m_actions.value(cmd::kCheckUpdates));
    help->addSeparator();
    help->addAction(m_actions.value(cmd::kAbout));
}

void CLarkspurDlg::InitToolBar() {
    m_toolBar = new CQuillToolBar(TrPlain(IDS_MENU_TOOLS), this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    // Every bar action is registered once; SetCommands later picks which of them are shown.
    for (const BarButton& button : kBarButtons) m_toolBar->RegisterCommand(button.command, m_actions.value(button.command));
    connect(m_actions.value(cmd::kBarSaveReport), &QAction::triggered, this, &CLarkspurDlg::OnSaveReport);
    connect(m_actions.value(cmd::kBarRefresh), &QAction::triggered, this, &CLarkspurDlg::OnRefresh);
    connect(m_actions.value(cmd::kBarOptions), &QAction::triggered, this, [this] { OnOptions(false); });
    connect(m_actions.value(cmd::kBarHelp), &QAction::triggered, this, &CLarkspurDlg::OnHelp);
    // The options button follows the options command, which is disabled without the options
    // library.
    m_actions.value(cmd::kBarOptions)->setEnabled(m_actions.value(cmd::kOptions)->isEnabled());
    // Command 0 gives the set shown while no tool is selected; AdaptToolBar swaps it when a page
    // is chosen.
    m_toolBar->SetCommands(ToolBarCommands(0));
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_statusTool = new QLabel(this);
    // Shows the user name, with the data folder path as its tooltip.
    m_statusRights = new QLabel(UserText(), this);
    m_statusRights->setToolTip(QString::fromStdString(GetDataFolder()));
    m_statusRows = new QLabel(this);
    // The tool title takes the stretching space; row count and user stay at the right.
    statusBar()->addWidget(m_statusTool, 1);
    statusBar()->addPermanentWidget(m_statusRows);
    statusBar()->addPermanentWidget(m_statusRights);
}

void CLarkspurDlg::InitTray() {
    m_tray = new QSystemTrayIcon(ResourceIcon(QStringLiteral("larkspur")), this);
    // The tray tooltip is cut to at most 63 characters of the title.
    m_tray->setToolTip(QString::fromUtf8(kAppTitle).left(63));
    m_trayMenu = new QMenu(this);
    // The restore entry is shown in bold.
    QAction* restore = m_trayMenu->addAction(Tr(IDS_TRAY_RESTORE), this, &CLarkspurDlg::RestoreFromTray);
    QFont bold = restore->font();
    bold.setBold(true);
    restore->setFont(bold);
    m_trayMenu->addAction(Tr(IDS_CMD_ABOUT), this, &CLarkspurDlg::OnAbout);
    m_trayMenu->addAction(Tr(IDS_TRAY_HELP), this, &CLarkspurDlg::OnHelp);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(Tr(IDS_CMD_EXIT), this, &CLarkspurDlg::OnExit);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        OnTrayActivated(int(reason));
    });
    const CShellServices& services = ShellServices();
    // The shell service, when set, decides whether a tray exists; otherwise Qt is asked.
    if (services.systemTrayAvailable ? services.systemTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
}

// A tray icon counts only when it was actually shown.
bool CLarkspurDlg::TrayShown() const { return m_tray && m_tray->isVisible(); }

void CLarkspurDlg::HideToTray() {
    // Without a tray, hiding would leave no way back to the window, so it only minimizes.
    if (!TrayShown()) {
        showMinimized();
        return;
    }
    hide();
    // m_visible tracks whether the window was sent to the tray, as read by OnTrayActivated.
    m_visible = false;
}

void CLarkspurDlg::InitPages() {
    Log(kPagesFunction, "  Creating tool forms...");
    // Shown until a tool is selected.
    m_stack->addWidget(new QWidget(m_stack));
    // All pages are made before any is added, so a factory that returns null is caught in the next
    // loop.
    for (int index = 0; index < tool::Count; ++index) m_pages[index] = m_tools.Find(index)->makePage(m_stack);
    Log(kPagesFunction, "  Resize forms...");
    // Blocks row-change signals while rows are added, so filling the list does not select a tool.
    const QSignalBlocker blocker(m_toolList);
    for (int index = 0; index < tool::Count; ++index) {
        CPageBase* page = m_pages[index];
        if (!page) throw std::logic_error("the page factory of tool " + std::to_string(index) + " made no page");
        m_stack->addWidget(page);
        m_toolList->AddItem(ResourceIcon(QString::fromLatin1(kTools[index].icon)),
                            TrPlain(kTools[index].titleString), index);
        connect(this, &CLarkspurDlg::optionsChanged, page, &CPageBase::OnOptions);
        connect(page, &CPageBase::sendIp, this, &CLarkspurDlg::OnSendIp);
        connect(page, &CPageBase::commandStateChanged, this, [this, page] {
            // A state change from a page that is not selected is ignored; its commands are
            // refreshed when it is selected.
            if (page == SelectedPage()) UpdatePageCommands();
        });
        for (CExtReportCtrl* list : page->Lists()) {
            // The shown rows: a filter changes their count too.
            QAbstractItemModel* shown = list->model();
            connect(shown, &QAbstractItemModel::rowsInserted, this, &CLarkspurDlg::UpdateStatus);
            connect(shown, &QAbstractItemModel::rowsRemoved, this, &CLarkspurDlg::UpdateStatus);
            connect(shown, &QAbstractItemModel::modelReset, this, &CLarkspurDlg::UpdateStatus);
            connect(shown, &QAbstractItemModel::layoutChanged, this, &CLarkspurDlg::UpdateStatus);
        }
    }
    // Start-up ends with no row and the blank page; the constructor then selects the stored tool.
    m_toolList->setCurrentRow(-1);
    m_stack->setCurrentIndex(0);
    Log(kPagesFunction, "  Done.");
}

CPageBase* CLarkspurDlg::Page(int index) const {
    // Returns null for any index outside the tool range.
    return IsToolIndex(index) ? m_pages[index].data() : nullptr;
}

void CLarkspurDlg::SetActiveTool(int index) {
    // An index outside the tool range clears the list's selection.
    const int row = IsToolIndex(index) ? m_toolList->RowOfPage(index) : -1;
    if (m_toolList->currentRow() != row) {
        // The blocker keeps the row change from re-entering SetActiveTool through the list's
        // signal.
        const QSignalBlocker blocker(m_toolList);
        m_toolList->setCurrentRow(row);
    }
    // Stored even when the index has no page, so that value is what the destructor saves.
    m_selectedTool = index;
    if (!IsToolIndex(index) || !m_pages[index]) {
        UpdateStatus();
        return;
    }
    m_stack->setCurrentWidget(m_pages[index]);
    if (QAction* action = m_actions.value(kTools[index].menuCommand)) action->setChecked(true);
    // The tool bar changes only when the page's menu command differs from the current one.
    AdaptToolBar(m_pages[index]->MenuCommand());
    UpdatePageCommands();
    UpdateStatus();
}

void CLarkspurDlg::AdaptToolBar(int menuCommand) {
    // Skipping an unchanged command keeps the tool bar from being rebuilt on every page refresh.
    if (menuCommand == m_toolBarCommand) return;
    m_toolBarCommand = menuCommand;
    m_toolBar->SetCommands(ToolBarCommands(menuCommand));
}

void CLarkspurDlg::UpdatePageCommands() {
    const CPageBase* page = SelectedPage();
    for (const BarButton& button : kBarButtons) {
        if (!IsPageCommand(button.command)) continue;
        QAction* action = m_actions.value(button.command);
        // With no page selected every page command is disabled and unchecked.
        action->setEnabled(page && page->IsCommandEnabled(button.command));
        if (action->isCheckable()) action->setChecked(page && page->IsCommandChecked(button.command));
    }
}

void CLarkspurDlg::UpdateStatus() {
    // Row signals can arrive before InitToolBar has made the status labels.
    if (!m_statusTool) return;
    const CPageBase* page = SelectedPage();
    m_statusTool->setText(page ? page->windowTitle() : QString());
    const bool hasList = page && !page->Lists().isEmpty();
    // Only the first list of the page is counted, e.g. "No.: 42" when that list shows 42 rows.
    m_statusRows->setText(hasList ? QStringLiteral("%1: %2").arg(TrPlain(IDS_COL_NUMBER)).arg(page->Lists().first()->RowCount())
                                  : QString());
}

void CLarkspurDlg::OnToolCommand(int command) {
    CPageBase* page = SelectedPage();
    // Checked again here because a shortcut or a stale button could fire while the page has the
    // command disabled.
    if (!page || !page->IsCommandEnabled(command)) return;
    // Closing a connection first asks for admin rights; if they are not granted the command is
    // dropped.
    if (command == cmd::kCloseConnection && !EnsureAdminRights(this, platform::PrivilegedClass::kCloseConnections))
        return;
    page->OnCommand(command);
    // The command may change what the page allows, so the buttons are refreshed right after.
    UpdatePageCommands();
}

void CLarkspurDlg::OnRefresh() {
    if (CPageBase* page = SelectedPage()) page->RequestRefresh();
}

QString CLarkspurDlg::ProposedReportName(int tool) {
    // A tool index outside the range proposes no file name, leaving just the data folder.
    return IsToolIndex(tool) ? QString::fromLatin1(kTools[tool].reportName) : QString();
}

void CLarkspurDlg::OnSaveReport() {
    // The proposed path is the data folder joined with the tool's report name.
    const QString proposed = QString::fromStdString(GetDataFolder()) + ProposedReportName(m_selectedTool);
    const QString filter = Tr(IDS_FILTER_HTML) + QStringLiteral(" (*.htm)") + QStringLiteral(";;") + Tr(IDS_FILTER_ALL_FILES) +
                           QStringLiteral(" (*.*)");
    QFileDialog dialog(this, TrPlain(IDS_CMD_SAVE_REPORT), proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("htm"));
    // The dialog does not ask before replacing an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // A cancelled dialog, or one with no file chosen, saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveReportTo(dialog.selectedFiles().first());
}

void CLarkspurDlg::SaveReportTo(const QString& path) {
    // With no page selected nothing is written.
    if (CPageBase* page = SelectedPage()) page->OnSaveReport(path);
}

void CLarkspurDlg::OnOptions(bool languagePage) {
#ifdef LARKSPUR_HAS_OPTIONS_DIALOG
    COptionsDlg dialog(this, m_selectedTool, languagePage);
    // Help asked for inside the dialog opens with the dialog as parent.
    connect(&dialog, &COptionsDlg::HelpRequested, this, [&dialog](uint32_t context) { OpenHelp(&dialog, int(context)); });
    // What the option pages apply and what the window re-reads: one save.
    CXmlSettings& doc = CXmlSettings::GetInstance();
    // Whatever the option pages write, and the save in ApplyOptions, go into one save at EndBatch,
    // also when the dialog is cancelled.
    doc.BeginBatch();
    if (dialog.exec() == QDialog::Accepted) ApplyOptions(languagePage);
    doc.EndBatch();
#else
    (void)languagePage;
#endif
}

void CLarkspurDlg::ApplyOptions(bool afterLanguageDialog) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is set before and restored after all the work below.
    CGeneralSettings& general = General();
    // The look first: pages fit their row colours to the palette when told
    // that the options changed.
    if (general.Theme.Changed() || general.Style.Changed() || general.Colors.Changed()) {
        ApplyLook(general);
        general.Theme.ClearChanged();
        general.Style.ClearChanged();
        general.Colors.ClearChanged();
        // After the language page the window is not repainted here.
        if (!afterLanguageDialog) update();
    }
    // Sent after the look is applied, so pages fitting row colours read the new palette.
    emit optionsChanged();
#ifdef LARKSPUR_HAS_OPTIONS_DIALOG
    m_updates->ScheduleUpdateCheck();
#endif
    CShellServices& services = ShellServices();
    // The host cache setting is not applied after the language page.
    if (!afterLanguageDialog && services.setHostCacheEnabled) services.setHostCacheEnabled(general.CacheDNS.Get() != 0);
    general.Save(CXmlSettings::GetInstance());
    QApplication::restoreOverrideCursor();
}

void CLarkspurDlg::OnSendIpAddress(uint32_t address, int tool) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    OnSendIp(QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]), tool);
}

void CLarkspurDlg::OnSendIp(const QString& text, int tool) {
    // Only Ping, Tracer and Whois take an address; any other tool ignores it and the selection
    // stays.
    if (tool != tool::Ping && tool != tool::Tracer && tool != tool::Whois) return;
    if (CPageBase* page = Page(tool)) page->SetHostText(text);
    // The target tool is selected after its host field is filled.
    SetActiveTool(tool);
}

void CLarkspurDlg::ApplyTopmost(bool topmost) {
    const bool wasVisible = isVisible();
    // Changing window flags hides a visible window in Qt, so it is shown again afterwards.
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (wasVisible) show();
}

void CLarkspurDlg::OnTopmost() {
    CIntSetting& topmost = General().Topmost;
    // Toggles between 0 and 1; any stored value other than 1 turns stay-on-top on.
    topmost.Set(topmost.Get() == 1 ? 0 : 1);
    m_actions.value(cmd::kTopmost)->setChecked(topmost.Get() == 1);
    ApplyTopmost(topmost.Get() == 1);
}

void CLarkspurDlg::OnHelp() {
    // With no registration for the selected tool the help contents page opens.
    if (const ToolRegistration* selected = m_tools.Find(m_selectedTool)) {
        OpenHelpPage(this, QString::fromStdString(selected->helpPage));
    } else {
        OpenHelp(this, kHelpContextNoTool);
    }
}

void CLarkspurDlg::OnAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}

void CLarkspurDlg::OnExit() {
    // Set before close so closeEvent lets the window close instead of sending it to the tray.
    m_exiting = true;
    close();
    QCoreApplication::quit();
}

void CLarkspurDlg::RestoreFromTray() {
    showNormal();
    raise();
    activateWindow();
    m_visible = true;
}

void CLarkspurDlg::OnTrayActivated(int reason) {
    // Only a plain activation of the tray icon is handled; other reasons do nothing.
    if (reason != QSystemTrayIcon::Trigger) return;
    if (General().Hide.Get() == 1) {
        // With hide-to-tray on, the click toggles between hidden and shown; m_visible and
        // isVisible must both hold to hide.
        if (m_visible && isVisible()) {
            hide();
            m_visible = false;
        } else {
            RestoreFromTray();
        }
    } else if (isMinimized()) {
        RestoreFromTray();
    } else {
        showMinimized();
    }
}

void CLarkspurDlg::OnStartTimer() {
    // The start setting waits until the window is actually shown; the timer keeps running until
    // then.
    if (!isVisible()) return;
    // Minimize-at-start goes to the tray only when hide is also on; HideToTray still falls back to
    // minimizing without a tray.
    if (General().Minimize.Get() == 1) {
        if (General().Hide.Get() == 1) {
            HideToTray();
        } else {
            showMinimized();
        }
    }
    m_startTimer->stop();
}

void CLarkspurDlg::closeEvent(QCloseEvent* event) {
    // With minimize-on-close set, the close button hides the window, but a close from OnExit goes
    // through.
    if (General().MinimizeWhenClose.Get() == 1 && !m_exiting) {
        HideToTray();
        event->ignore();
        return;
    }
    event->accept();
}

void CLarkspurDlg::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // A minimize with hide-to-tray on and a tray shown leaves only the tray icon.
    if (isMinimized() && General().Hide.Get() == 1 && TrayShown()) {
        // Leave only the tray icon.
        QTimer::singleShot(0, this, [this] {
            hide();
            m_visible = false;
        });
    }
}

void CLarkspurDlg::keyPressEvent(QKeyEvent* event) {
    // Escape never closes the main window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CLarkspurDlg::RestorePlacement() {
    // The default size is kept when no placement is stored or the stored one is too small.
    resize(1100, 700);
    const auto placement = CXmlSettings::GetInstance().ReadWindowPlacement(SettingsNames::kDialogPositions,
                                                                           SettingsNames::kMainDlg);
    if (!placement) return;
    // The stored right and bottom lie one past the edge, while QRect's are inclusive: left 100 and
    // right 1200 give a width of 1100.
    const QRect rect(QPoint(placement->left, placement->top), QPoint(placement->right - 1, placement->bottom - 1));
    // A stored rectangle under 200 by 150 is ignored.
    if (rect.width() >= 200 && rect.height() >= 150) setGeometry(rect);
}

void CLarkspurDlg::SavePlacement() {
    // The normal geometry is saved so a maximized or minimized window keeps the size it had
    // before.
    const QRect rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    CWindowPlacement placement;
    placement.left = rect.left();
    placement.top = rect.top();
    // The inclusive QRect edges are stored one past, matching what RestorePlacement subtracts.
    placement.right = rect.right() + 1;
    placement.bottom = rect.bottom() + 1;
    // Maximized wins over minimized; either one otherwise counts as normal.
    placement.showState = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized : kShowNormal;
    CXmlSettings::GetInstance().WriteWindowPlacement(SettingsNames::kDialogPositions, SettingsNames::kMainDlg,
                                                     placement);
}
