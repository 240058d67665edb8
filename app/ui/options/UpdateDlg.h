#pragma once
// The update dialog and the user-interface side of the update check.
//
// CUpdateController owns the version checker and does what the main window
// needs: the automatic schedule (start-up, after the options dialog, hourly
// timer), the check on demand (Help menu) and the answer (a dialog when the
// server's version is newer). The answer arrives on the worker thread and is
// handed to the user-interface thread through a queued call.
//
//   m_updates = new CUpdateController(AppSettings().General, this);
//   m_updates->ScheduleUpdateCheck();               // start-up, after options OK
//   connect(checkNowAction, &QAction::triggered, m_updates, &CUpdateController::CheckNow);
#include <QDialog>
#include <QTimer>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "app/SettingsKeys.h"
#include "app/UpdateChecker.h"
#include "controls/UiPost.h"

class QPlainTextEdit;

class CUpdateDlg : public QDialog {
    Q_OBJECT
public:
    // `message` is the prepared text (CR LF line ends allowed);
    // `downloadAddress` the vendor's download page (empty: no download button).
    CUpdateDlg(QWidget* parent, const std::string& message, const std::string& downloadAddress);
    QString MessageText() const;

private:
    QPlainTextEdit* m_text;
};

class CUpdateController : public QObject, public IVersionListener {
    Q_OBJECT
public:
    CUpdateController(CGeneralSettings& general, QWidget* window, CXmlSettings& doc = CXmlSettings::GetInstance());
    ~CUpdateController() override;

    // The automatic check: stops the timer when checks are off; starts a check
    // when the interval has passed (then re-evaluates every hour).
    void ScheduleUpdateCheck();
    // The check on demand; ignored while one runs.
    void CheckNow();
    // Acts on an answer: shows the dialog when the server's version is newer.
    // Returns true when it was shown.
    bool HandleAnswer(const std::string& answer);

    // For tests: the checker, the clock, the dialog runner.
    CVersionChecker& Checker() { return *m_checker; }
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }
    void SetDialogRunner(std::function<void(CUpdateDlg&)> run) { m_runDialog = std::move(run); }
    void SetNotifier(std::function<void(const QString&)> notify) { m_notify = std::move(notify); }
    bool TimerActive() const { return m_timer.isActive(); }

signals:
    // Emitted after an answer was handled (shown or not).
    void AnswerHandled(bool shown);

private:
    void OnVersionAnswer(const std::string& answer) override;
    // Starts a check; false when none could start (no server, running, no thread).
    bool StartCheck();
    void NoteCheckTime();

    CGeneralSettings& m_general;
    CXmlSettings& m_doc;
    QWidget* m_window;
    UiPoster m_toController{MakeUiPoster(this)};  // before the checker, whose worker uses it
    std::unique_ptr<CVersionChecker> m_checker;
    QTimer m_timer;
    std::function<int64_t()> m_now;
    std::function<void(CUpdateDlg&)> m_runDialog;
    std::function<void(const QString&)> m_notify;
};
