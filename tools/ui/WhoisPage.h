#pragma once
// The Whois tool page: host, query kind, server and time-out fields, the
// answer box and a one-pane status bar. A look-up (the whole referral chain,
// and RDAP where port 43 gives nothing) runs on a worker thread; its lines
// reach the answer box through queued calls.
#include <QPlainTextEdit>
#include <memory>

#include "app/ui/PageBase.h"
#include "core/QuillThread.h"
#include "tools/WhoisAnswerBox.h"
#include "tools/WhoisServerList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class CWhoisSession;

class CWhoisPage : public CPageBase {
    Q_OBJECT
public:
    explicit CWhoisPage(QWidget* parent = nullptr);
    ~CWhoisPage() override;

    void SetHostText(const QString& text) override;
    void OnSaveReport(const QString& path) override;
    void OnOptions() override;

    bool IsRunning() const;
    QString AnswerText() const { return m_answer->toPlainText(); }
    // The answer box's text as Save Report and `report whois` write it.
    const std::string& BoxText() const { return m_box.Text(); }

public slots:
    // The Whois button: starts a look-up, or stops the one that runs.
    void OnWhois();
    void OnClear();

signals:
    // A look-up ended (answered, failed or stopped).
    void whoisFinished();

private:
    class CRelay;
    void FillServerBox();
    void Start();
    void StopRunning();
    void AppendLine(const QString& text);
    void ShowBox();
    void OnFinished(unsigned run);
    void UpdateButton();
    void RememberHost(const std::string& host);
    void StoreSettings();
    void ShowContextMenu(const QPoint& position);
    WhoisQueryKind Kind() const;

    QComboBox* m_host;
    QComboBox* m_kind;
    QComboBox* m_server;
    QSpinBox* m_timeout;
    QCheckBox* m_useRdap;
    QPushButton* m_whois;
    QPushButton* m_clear;
    QPlainTextEdit* m_answer;
    QLabel* m_status;

    CWhoisServerList m_servers;
    CWhoisAnswerBox m_box;
    std::unique_ptr<CRelay> m_relay;
    std::unique_ptr<CWhoisSession> m_session;
    std::unique_ptr<class CWhoisRunner> m_runner;
    CQuillThread m_worker;
    bool m_stopped = false;
    bool m_busy = false;  // a look-up runs and its end has not been handled
    unsigned m_run = 0;   // which look-up is the current one
};
