/*
 * Shows an update notice and runs the update check for the user interface. The dialog presents the
 * prepared message read-only, and its Download button opens the given address and accepts. The
 * controller reads its switches and times from CGeneralSettings and reads the server and web site
 * from the "General" group of the XML document on each use. ScheduleUpdateCheck carries out
 * DecideUpdateCheck's verdict, and the hourly timer calls it again. The checker's answer arrives
 * in OnVersionAnswer and is posted through m_toController to HandleAnswer, which shows the dialog
 * for a newer build and emits AnswerHandled. The clock, the dialog runner and the notifier are
 * std::function members, so they can be replaced.
 */
#include "app/ui/options/UpdateDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "app/Version.h"
#include "controls/OpenExternal.h"

namespace {

QString ApplicationTitle() {
    // Falls back to a fixed title when the application set no display name.
    QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QStringLiteral("Larkspur") : title;
}

// Only web addresses are opened: the web site comes from the settings file.
bool IsWebAddress(const QUrl& url) {
    // A mailto or file address fails, as does an http address without a host. An empty address has
    // no scheme, which leaves the Download button disabled.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

CUpdateDlg::CUpdateDlg(QWidget* parent, const std::string& message, const std::string& downloadAddress)
    : QDialog(parent) {
    setWindowTitle(Tr(IDS_UPDATE_CAPTION));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Message"));
    m_text->setReadOnly(true);
    QString text = QString::fromStdString(message);
    // CR LF pairs become single LF line ends; lone CRs are left as they are.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_text->setPlainText(text);

    auto* download = new QPushButton(Tr(IDS_UPDATE_DOWNLOAD), this);
    download->setObjectName(QStringLiteral("Download"));
    auto* cancel = new QPushButton(Tr(IDS_DIALOG_CANCEL_BUTTON), this);
    const QUrl address(QString::fromStdString(downloadAddress));
    download->setEnabled(IsWebAddress(address));
    // The address is captured by value. Opening it and then calling accept() makes exec() return
    // Accepted; Cancel rejects.
    connect(download, &QPushButton::clicked, this, [this, address] {
        OpenExternal(this, address);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(download);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(420, 300);
}

QString CUpdateDlg::MessageText() const { return m_text->toPlainText(); }

CUpdateController::CUpdateController(CGeneralSettings& general, QWidget* window, CXmlSettings& doc)
    : QObject(window), m_general(general), m_doc(doc), m_window(window),
      m_checker(std::make_unique<CVersionChecker>()) {
    // The default clock gives seconds since the epoch; SetClock replaces it.
    m_now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    // The default runner blocks in exec() until the dialog closes.
    m_runDialog = [](CUpdateDlg& dialog) { dialog.exec(); };
    m_notify = [this](const QString& text) { QMessageBox::information(m_window, ApplicationTitle(), text); };
    // Each timeout re-runs ScheduleUpdateCheck, which may stop the timer again.
    m_timer.setInterval(kUpdateRecheckMs);
    connect(&m_timer, &QTimer::timeout, this, &CUpdateController::ScheduleUpdateCheck);
}

CUpdateController::~CUpdateController() {
    // Ends a running check before this object goes, so no answer is queued to it.
    m_checker.reset();
}

void CUpdateController::ScheduleUpdateCheck() {
    // DecideUpdateCheck is given whether checks are on, the interval, the last stored time, now
    // and whether a check runs; this method only acts on its verdict.
    switch (DecideUpdateCheck(m_general.CheckUpdates.Get() != 0, m_general.CheckInterval.Get(),
                              m_general.LastCheck.Get(), m_now(), m_checker->IsRunning())) {
    case UpdateScheduleAction::StopTimer:
        m_timer.stop();
        return;
    case UpdateScheduleAction::Wait:
        return;
    case UpdateScheduleAction::StartCheck:
        // When no check starts, neither the timer nor the stored time changes, so the next call
        // tries again.
        if (!StartCheck()) return;
        // start() restarts the interval from zero even when the timer is already active.
        m_timer.start();
        NoteCheckTime();
        return;
    }
}

void CUpdateController::CheckNow() {
    if (m_checker->IsRunning()) return;
    // Without a server the user is told so, where StartCheck alone would return false silently.
    if (m_doc.ReadString(SettingsNames::kGeneral, kUpdateServerKey, "").empty()) {
        m_notify(Tr(IDS_UPDATE_NO_SERVER));
        return;
    }
    // Asked for by hand, the time is noted even when the worker cannot start.
    StartCheck();
    NoteCheckTime();
}

bool CUpdateController::StartCheck() {
    // Read on every check, so a server entered in the file is used without a restart.
    std::string host = m_doc.ReadString(SettingsNames::kGeneral, kUpdateServerKey, "");
    if (host.empty()) return false;
    m_checker->SetServer(std::move(host));
    try {
        // Only CQuillException is caught here; any other exception leaves this method.
        m_checker->Start(this);
    } catch (const CQuillException&) {
        return false;  // a check that cannot start is simply not made
    }
    return true;
}

void CUpdateController::NoteCheckTime() {
    // The low 32 bits, as stored; written with the next "General" save.
    m_general.LastCheck.Set(static_cast<uint32_t>(m_now()));
}

void CUpdateController::OnVersionAnswer(const std::string& answer) {
    // The answer is copied into the lambda because the reference lives only for this call. The
    // lambda runs HandleAnswer on the thread of the object behind m_toController.
    m_toController([this, answer] { HandleAnswer(answer); });
}

bool CUpdateController::HandleAnswer(const std::string& answer) {
    std::optional<VersionAnswer> parsed = ParseVersionAnswer(answer);
    bool shown = false;
    // An answer that does not parse, or is not newer, shows nothing but still emits
    // AnswerHandled(false).
    if (parsed && IsNewerVersion(parsed->build, kProgramVersion)) {
        const std::string message = BuildUpdateMessage(GetString(IDS_UPDATE_AVAILABLE_1),
                                                       GetString(IDS_UPDATE_AVAILABLE_2),
                                                       ApplicationTitle().toStdString(), *parsed);
        const std::string webSite = m_doc.ReadString(SettingsNames::kGeneral, kWebSiteKey, "");
        CUpdateDlg dialog(m_window, message,
                          webSite.empty() ? std::string() : BuildDownloadAddress(webSite, kProductNumber));
        m_runDialog(dialog);
        shown = true;
    }
    emit AnswerHandled(shown);
    return shown;
}
