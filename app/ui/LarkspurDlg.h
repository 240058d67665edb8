#pragma once
// The program's main window: menu bar, tool bar, the tool list on the left
// and the selected tool's page on the right, the tray icon, and the commands
// common to all tools. Its construction is the start-up of the window and
// its destruction the shutdown (settings saved, rules stored, resolver
// stopped, placement written, then the pages save their own state).
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>

#include "app/ui/Commands.h"
#include "app/ui/ToolRegistry.h"

class CGeneralSettings;
class CIconListBox;
class CPageBase;
class CQuillToolBar;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class CUpdateController;
class CFileNoticeBox;

class CLarkspurDlg : public QMainWindow {
    Q_OBJECT
public:
    // Builds one page per tool of `tools`, which must hold all ten
    // (std::invalid_argument otherwise).
    explicit CLarkspurDlg(const CToolRegistry& tools, QWidget* parent = nullptr);
    ~CLarkspurDlg() override;

    // Selects a tool; an index outside 0..9 leaves every page hidden.
    void SetActiveTool(int index);
    int ActiveTool() const { return m_selectedTool; }
    CPageBase* Page(int index) const;
    CPageBase* SelectedPage() const { return Page(m_selectedTool); }

    CQuillToolBar* ToolBar() const { return m_toolBar; }
    // The action of a command; null for a desktop tool that is not installed.
    QAction* Command(int command) const { return m_actions.value(command); }
    CIconListBox* ToolList() const { return m_toolList; }
    CFileNoticeBox* FileNotices() const { return m_fileNotices; }
    // The tray icon is shown: hiding the window leaves a way back to it.
    bool TrayShown() const;

    // The file name Save Report proposes for a tool ("Ping" ...).
    static QString ProposedReportName(int tool);

    // Re-reads settings everywhere after the options (or language) dialog
    // was closed with OK.
    void ApplyOptions(bool afterLanguageDialog);

signals:
    // Every page re-reads its settings and colours (connected in tool order).
    void optionsChanged();

public slots:
    // Puts an address or host into Ping (6), Tracer (7) or Whois (8) and
    // switches there; other targets are ignored.
    void OnSendIp(const QString& text, int tool);
    // The same for an IPv4 address in network byte order.
    void OnSendIpAddress(uint32_t address, int tool);
    void OnRefresh();
    void OnSaveReport();
    // Writes the selected page's report to `path` (what Save Report does once
    // the file is chosen).
    void SaveReportTo(const QString& path);
    void OnOptions(bool languagePage = false);
    void OnTopmost();
    void OnHelp();
    void OnAbout();
    void OnExit();
    void RestoreFromTray();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitCommands();
    void InitTray();
    void InitMenu();
    void InitToolBar();
    void InitPages();
    void RestorePlacement();
    void SavePlacement();
    void AdaptToolBar(int menuCommand);
    void UpdatePageCommands();
    void UpdateStatus();
    void OnToolCommand(int command);
    void OnTrayActivated(int reason);
    void OnStartTimer();
    void ApplyTopmost(bool topmost);
    // Hides the window to the tray, or minimises it to the task bar when no
    // tray icon is shown (a hidden window would be lost).
    void HideToTray();
    QAction* AddCommand(int command, const QString& text, const QString& icon = {});

    CIconListBox* m_toolList = nullptr;
    QStackedWidget* m_stack = nullptr;
    CQuillToolBar* m_toolBar = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QList<QAction*> m_pageViewActions;  // the selected page's entries in the View menu
    QList<QAction*> m_desktopTools;     // Tools > Desktop Tools: the ones installed
    QTimer* m_startTimer = nullptr;
    QLabel* m_statusTool = nullptr;
    QLabel* m_statusRows = nullptr;
    QLabel* m_statusRights = nullptr;
    CToolRegistry m_tools;
    std::array<QPointer<CPageBase>, tool::Count> m_pages{};
    CUpdateController* m_updates = nullptr;
    CFileNoticeBox* m_fileNotices = nullptr;
    QHash<int, QAction*> m_actions;
    int m_selectedTool = -1;
    int m_toolBarCommand = -1;
    bool m_visible = true;
    bool m_exiting = false;
};

// Applies the look of the settings: the style ("Style", or the old "Theme")
// and the colours ("Colors").
void ApplyLook(const CGeneralSettings& general);
