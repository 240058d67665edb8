#pragma once
// The common half of a log tab: a tree of the month folders and day files of
// one log folder beside a list of one day's lines, with the log menu (show
// navigation, open, open folder, delete, clear screen, enable logging).
//
// The list shows the day being written at start and follows it past midnight
// (its rows start again with the new day's first line); once the user opens
// another day, that day stays shown. A tool's log page derives from it, owns
// the writer, and hands each written line to AddLiveRow on this thread.
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/PageBase.h"
#include "controls/UiPost.h"
#include "logs/LogFiles.h"

class CExtReportCtrl;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class CLogBrowserPage : public CPageBase {
    Q_OBJECT
public:
    // Rows the list holds at most; a longer day shows its last lines.
    static constexpr int kMaxListRows = 10000;

    // Context menu commands.
    void OnShowNavigation();
    void OnOpen();
    void OnOpenFolder();
    void OnDelete();
    void OnClearScreen();
    void OnEnableLogging();

    CExtReportCtrl* List() const { return m_list; }
    QTreeWidget* Tree() const { return m_tree; }
    // The day file the list shows ("" folder and file before any).
    const CLogDay& ShownDay() const { return m_shown; }
    // Selects the tree node of a month folder (file empty) or a day file; false when absent.
    bool SelectNode(const std::string& folder, const std::string& file = {});

signals:
    // The "Logging" setting was switched from this page's menu.
    void loggingToggled();

protected:
    struct Column {
        uint32_t title;  // language text
        int width;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit CLogBrowserPage(QWidget* parent = nullptr);

    // Builds the tree and the list (widths and order kept under
    // `settingsGroup`), fills the tree from `folder` and shows today's file.
    void BuildBrowser(const std::vector<Column>& columns, const char* settingsGroup, std::string folder);
    // Starts the tool's log writer (`start`). A failure is written to the
    // diagnostic log under `function` and shown once with the two texts;
    // logging then never writes.
    void StartWriter(const char* function, const std::function<void()>& start, uint32_t failure, uint32_t consequence);
    // Called on the writer thread for a line written to `day`'s file: on this
    // page's thread, its tree node, and the row (made from `fields` only when
    // someone looks) when the list shows that day. Never waits for the window.
    void PostLiveRow(const CLogDay& day, std::function<std::vector<std::string>()> fields);

    // The tool's "Logging" setting.
    virtual bool IsLoggingOn() const = 0;
    virtual void SetLoggingOn(bool on) = 0;
    // The day file events of this moment go to.
    virtual CLogDay Today() const = 0;
    // Runs `body` while the tool's writer appends no line (CDailyLogWriter).
    virtual void WhileNoLineIsWritten(const std::function<void()>& body) = 0;

private:
    void AddLiveRow(const CLogDay& day, uint64_t serial, const std::function<std::vector<std::string>()>& fields);
    void FillTree();
    QTreeWidgetItem* MonthNode(const std::string& folder, bool create);
    QTreeWidgetItem* DayNode(const std::string& folder, const std::string& file, bool create);
    void MarkShown();
    void showEvent(QShowEvent* event) override;
    // Fills the list with the last lines of the shown day's file.
    void LoadShownFile();
    void ShowContextMenu(const QPoint& position);
    std::string NodePath(QTreeWidgetItem* item) const;

    std::string m_folder;
    CLogDay m_shown;
    // Written lines get serial numbers as they are posted (writer thread);
    // those up to m_readThrough were in the file when the list was read from
    // it, so their posted rows are not added again.
    std::atomic<uint64_t> m_posted{0};
    UiPoster m_toPage{MakeUiPoster(this)};  // the writer thread's way to the page
    uint64_t m_readThrough = 0;
    // The list shows the day being written and moves on with it at midnight.
    bool m_followsToday = true;
    // Lines of the shown day arrived while the page was hidden: the list was
    // emptied and is read again from the file when the page shows.
    bool m_listStale = false;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    CExtReportCtrl* m_list = nullptr;
};
