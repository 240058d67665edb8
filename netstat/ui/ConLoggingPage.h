#pragma once
// The log tab of the NetStat tool: it writes the connection log (through the
// log listener the connections page feeds) and shows the log files: a tree of
// month folders and day files beside a list of one file's lines. Lines of the
// shown file arrive in the list as they are written.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/PageBase.h"
#include "netstat/ConnectListener.h"
#include "netstat/ConnectionLog.h"

class CExtReportCtrl;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class CConLoggingPage : public CPageBase, private IConnectionLogSink {
    Q_OBJECT
public:
    // Logs into the data folder's "logs-netstat" folder.
    explicit CConLoggingPage(QWidget* parent = nullptr);
    // Logs through `options` (tests: their own folder and clock).
    CConLoggingPage(CConnectionLogOptions options, QWidget* parent = nullptr);
    ~CConLoggingPage() override;

    // The connections page passes new, changed and closed records to it;
    // entries are queued only while the "Logging" setting is on.
    IConnectListener* LogListener();

    // Visits every open connection of the table.
    using PresentRecords = std::function<void(const std::function<void(const CConnection&)>&)>;
    // Whenever logging begins (now, when "Logging" is on, or later when it is
    // switched on) every connection already there gets a "Present" line, so
    // the day's log never has a "Removed" line without an opening one.
    void SetPresentRecords(PresentRecords records);

    // Rows the list holds at most; a longer day shows its last lines.
    static constexpr int kMaxListRows = 10000;

    // Context menu commands.
    void OnShowNavigation();
    void OnOpen();
    void OnOpenFolder();
    void OnDelete();
    void OnClearScreen();
    void OnEnableLogging();

    void OnOptions() override;

    CExtReportCtrl* List() const { return m_list; }
    const CConnectionLog& Writer() const { return *m_log; }
    QTreeWidget* Tree() const { return m_tree; }
    // The day file the list shows ("" folder and file before any).
    const CLogDay& ShownDay() const { return m_shown; }
    // Selects the tree node of a month folder (file empty) or a day file; false when absent.
    bool SelectNode(const std::string& folder, const std::string& file = {});

private:
    class CSettingListener;

    void BuildControls();
    void FillTree();
    QTreeWidgetItem* MonthNode(const std::string& folder, bool create);
    QTreeWidgetItem* DayNode(const std::string& folder, const std::string& file, bool create);
    void MarkShown();
    void AddLiveEntry(const CConnectionLogEntry& entry, const CLogDay& day);
    void OnLogLineWritten(const CConnectionLogEntry& entry, const CLogDay& day) override;
    void showEvent(QShowEvent* event) override;
    // Fills the list with the last lines of the shown day's file.
    void LoadShownFile();
    void ShowContextMenu(const QPoint& position);
    std::string NodePath(QTreeWidgetItem* item) const;

    std::unique_ptr<CConnectionLog> m_log;
    std::unique_ptr<CSettingListener> m_listener;
    CLogDay m_shown;
    // Lines of the shown day arrived while the page was hidden: the list was
    // emptied and is read again from the file when the page shows.
    bool m_listStale = false;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    CExtReportCtrl* m_list = nullptr;
};
