#pragma once
// What the Ping and Tracer pages share: the host field with its history, the
// parameter fields, the Start/Stop and Clear buttons, the probe list with
// its bar-graph time column, the status panes, the worker thread and the
// calls through which it reports, starting (resolve, open the engine,
// history) and the report with its header line.
//
// The worker reports through CallOnPage, which runs a handler on the page's
// thread while the worker waits. When the page goes, its destructor (through
// FinishWorker) stops the worker, which ends the wait with "stop", and joins
// it, so no handler ever runs on a page that is half destroyed.
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/report/CommandReport.h"
#include "app/ui/PageBase.h"
#include "controls/UiPost.h"
#include "platform/IpAddress.h"
#include "core/QuillThread.h"
#include "tools/ProbeText.h"
#include "tools/QuillIcmp.h"

class CExtReportCtrl;
class CProbeBarDelegate;
class CRecentGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;

// Makes the engine of a page (tests hand in a scripted one).
using IcmpEchoFactory = std::function<std::unique_ptr<IIcmpEcho>()>;

class CProbePage : public CPageBase {
    Q_OBJECT
public:
    ~CProbePage() override;

    CExtReportCtrl* List() const { return m_list; }
    QComboBox* HostBox() const { return m_host; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* ClearButton() const { return m_clear; }
    CProbeBarDelegate* BarDelegate() const { return m_bar; }
    QString PaneText(int pane) const;
    bool IsIdle() const { return m_idle; }

    void SetHostText(const QString& text) override;
    void OnOptions() override;
    void OnSaveReport(const QString& path) override;

    // The Start/Stop command: starts a run when idle, stops it otherwise.
    void StartStop();
    // The Clear command.
    virtual void ClearList() = 0;

protected:
    CProbePage(int tool, CRecentGroup& settings, uint32_t startText, IcmpEchoFactory engineFactory,
               QWidget* parent);

    // Layout helpers for the parameter fields (row, column of the grid).
    QSpinBox* AddSpin(int row, int column, uint32_t label, int minimum, int maximum, int value);
    QCheckBox* AddCheck(int row, int column, uint32_t label, bool checked);
    void AddPanes(std::initializer_list<int> widths);
    void SetPane(int pane, const QString& text);

    // Start steps shared by both pages. Each shows its own message and
    // answers false when the start must not go on.
    bool ResolveTarget(CIpAddress& target);
    bool OpenEngine(bool ipv6, uint32_t failText);
    void StartWorker(IExecutable& run);
    // Puts the host text at the top of the history unless an entry already
    // begins with it; the caller saves the settings group.
    void AddHostToHistory();
    void SetIdle(bool idle, uint32_t startText);

    // The worker's side: runs `handler` on the page's thread and waits for
    // its answer; `whenClosing` is the answer while the page goes.
    template <typename Answer>
    Answer CallOnPage(std::function<Answer()> handler, Answer whenClosing);
    void CallOnPage(std::function<void()> handler);

    // Fills a probe row: cells, country flag, time only when `showTime`, the
    // unreachable marks with `traceMarks` (MakeProbeCells).
    void FillRow(int row, uint32_t number, const IcmpEchoResult& result, bool showTime, bool names,
                 bool traceMarks = false);
    enum class RowColour { kNormal, kNew, kOld };
    void ColourRow(int row, RowColour colour);
    // The address text of the row holding the selection mark ("" when none).
    QString SelectedAddress() const;
    // Stops the run and waits for the worker (subclass destructors call it first).
    void FinishWorker();

    // What the subclasses add.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual QVector<int> SendToTools() const = 0;
    virtual std::string ReportHeader() const = 0;
    // What Save Report writes after the list (the command-line report's
    // further sections).
    virtual std::vector<report::Section> ReportSections() const { return {}; }
    virtual bool ShowBarSetting() const = 0;

    IIcmpEcho& Engine() { return *m_engine; }
    CRecentGroup& Settings() { return m_settings; }
    QGridLayout* Fields() const { return m_fields; }
    std::string HostText() const;
    CIpAddress m_target;

private:
    void ShowContextMenu(const QPoint& position);

    int m_tool;
    CRecentGroup& m_settings;
    std::unique_ptr<IIcmpEcho> m_engine;
    CExtReportCtrl* m_list = nullptr;
    CProbeBarDelegate* m_bar = nullptr;
    QComboBox* m_host = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_clear = nullptr;
    QGridLayout* m_fields = nullptr;
    QWidget* m_status = nullptr;
    QVector<QLabel*> m_panes;
    UiPoster m_post{MakeUiPoster(this)};
    bool m_idle = true;
    std::atomic<bool> m_closing{false};
    CQuillThread m_thread;  // last: joined before the rest goes
};

template <typename Answer>
Answer CProbePage::CallOnPage(std::function<Answer()> handler, Answer whenClosing) {
    if (m_closing) return whenClosing;
    return AskUiThread<Answer>(
        m_post, m_thread.StopToken(), [this, &handler, whenClosing] { return m_closing ? whenClosing : handler(); },
        whenClosing);
}
