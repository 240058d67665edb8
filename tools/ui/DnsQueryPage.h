#pragma once
// The DNS Query tool: a domain, a server and a record type; Query sends one
// query on the page's worker and lists the answer's records (type, name,
// section, time to live as a duration, data), or shows the failure's text in
// the message box in place of the list. The status bar shows the state, then
// the answer's flags and the server's round-trip time.
#include <memory>
#include <vector>

#include "app/ui/PageBase.h"
#include "dns/DnsQuery.h"
#include "dns/DnsRecordFormat.h"
#include "core/QuillThread.h"

class CExtReportCtrl;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CDnsQueryPage : public CPageBase {
    Q_OBJECT
public:
    explicit CDnsQueryPage(QWidget* parent = nullptr);
    ~CDnsQueryPage() override;

    void OnSaveReport(const QString& path) override;

    // Query button: starts a query, or asks the running one to stop.
    void OnQuery();
    // Empties the list and hides the message box.
    void OnClear();

    QComboBox* DomainBox() const { return m_domain; }
    QComboBox* ServerBox() const { return m_server; }
    QComboBox* TypeBox() const { return m_type; }
    QPushButton* QueryButton() const { return m_queryButton; }
    CExtReportCtrl* List() const { return m_list; }
    QPlainTextEdit* MessageBox() const { return m_message; }
    QString StatusText() const;
    QString AnswerText() const;
    // A query is under way from Query until the worker's last report; the
    // worker's thread may take a moment longer to wind down after it.
    bool IsRunning() const { return m_busy; }
    // The Send-to target of a list row ("" when its type has none).
    QString TargetOfRow(int row) const;

signals:
    // The worker has finished and the page shows the outcome.
    void queryFinished();

private:
    void ShowMessage(const QString& text);
    void FillList();
    void Finished();
    void ShowContextMenu(const QPoint& position);
    void AddToHistory(const std::string& domain);

    QComboBox* m_domain;
    QComboBox* m_server;
    QComboBox* m_type;
    QPushButton* m_queryButton;
    QPushButton* m_clearButton;
    CExtReportCtrl* m_list;
    QPlainTextEdit* m_message;
    QLabel* m_status;
    QLabel* m_answer;

    std::shared_ptr<CQuillDnsQuery> m_query;  // written by the worker until it reports
    std::vector<CDnsRecord> m_records;         // the listed records; a row's data is its index
    CDnsRecordFormatter m_formatter;
    bool m_busy = false;                       // from Query until the worker's last report
    CQuillThread m_worker;  // last: joined before the rest goes
};
