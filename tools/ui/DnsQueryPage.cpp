/*
 * Builds the DNS Query page and runs its queries. OnQuery checks the name, records it in the
 * history and starts one query on m_worker. The worker resolves the server when it is not address
 * text, queries through the shared CQuillDnsQuery and posts the outcome back. Posted callbacks
 * either fill the list from the query's answer or show a message, and all of them end in Finished.
 * Each list row carries its record's index in m_records, which TargetOfRow uses to find the
 * Send-to target whatever the sort.
 */
#include "tools/ui/DnsQueryPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "app/DiagnosticLog.h"
#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "app/ui/pages/ListToolPage.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportListSource.h"
#include "core/QuillException.h"
#include "platform/dnscache/ResolvConf.h"
#include "dns/DnsName.h"
#include "tools/ProbeText.h"
#include "dns/ui/DnsRecordList.h"
#include "controls/UiPost.h"

namespace {

// Pairs the label with `buddy`, so a shortcut in the label's text moves focus to that field.
QLabel* BuddyLabel(uint32_t text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(Tr(text), parent);
    label->setBuddy(buddy);
    return label;
}

// Asks for a family named "Monospace"; the TypeWriter hint lets Qt fall back to a fixed-pitch font
// when no family has that name.
QFont MonospaceFont() {
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}
}  // namespace

CDnsQueryPage::CDnsQueryPage(QWidget* parent)
    : CPageBase(kTools[tool::DnsQuery].menuCommand, parent), m_domain(new QComboBox(this)),
      m_server(new QComboBox(this)), m_type(new QComboBox(this)), m_queryButton(new QPushButton(this)),
      m_clearButton(new QPushButton(Tr(IDS_DNS_CLEAR_BUTTON), this)), m_list(new CExtReportCtrl(this)),
      m_message(new QPlainTextEdit(this)), m_status(new QLabel(this)), m_answer(new QLabel(this)),
      m_query(std::make_shared<CQuillDnsQuery>()),
      m_formatter(DnsTtlStyle::Duration, CountryNameFromDatabase) {
    setObjectName(QString::fromLatin1(kTools[tool::DnsQuery].reportName));
    setWindowTitle(TrPlain(kTools[tool::DnsQuery].titleString));
    CDnsQuerySettings& settings = AppSettings().DnsQuery;
    // Settings are loaded first so that the history and record type chosen below come from the
    // stored values.
    settings.Load(CXmlSettings::GetInstance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::DnsQuery, this));

    m_domain->setObjectName(QStringLiteral("domain"));
    m_domain->setEditable(true);
    m_domain->setInsertPolicy(QComboBox::NoInsert);  // the history is kept by AddToHistory
    m_domain->setMinimumWidth(220);
    for (const std::string& entry : settings.Recent) m_domain->addItem(QString::fromStdString(entry));
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setEditable(true);
    m_server->setInsertPolicy(QComboBox::NoInsert);
    m_server->setMinimumWidth(140);
    // The server box offers the servers read from the system resolver configuration; any other
    // name or address can still be typed.
    for (const std::string& server : platform::ReadResolvConfServers()) m_server->addItem(QString::fromStdString(server));
    m_type->setObjectName(QStringLiteral("type"));
    for (const DnsTypeEntry& entry : DnsTypeEntries())
        m_type->addItem(QString::fromStdString(DnsTypeItemText(entry)), int(entry.type));
    // Falls back to the first type when the stored type is not in the list.
    const int stored = m_type->findData(settings.Type.Get());
    m_type->setCurrentIndex(stored >= 0 ? stored : 0);
    m_queryButton->setObjectName(QStringLiteral("query"));
    m_queryButton->setText(Tr(IDS_DNS_QUERY_BUTTON));
    m_queryButton->setDefault(true);
    m_clearButton->setObjectName(QStringLiteral("clear"));

    auto* fields = new QHBoxLayout;
    fields->setContentsMargins(4, 0, 4, 0);
    fields->addWidget(BuddyLabel(IDS_DNS_DOMAIN_LABEL, m_domain, this));
    fields->addWidget(m_domain, 2);
    fields->addWidget(BuddyLabel(IDS_DNS_SERVER_LABEL, m_server, this));
    fields->addWidget(m_server, 1);
    fields->addWidget(BuddyLabel(IDS_DNS_TYPE_LABEL, m_type, this));
    fields->addWidget(m_type, 1);
    fields->addWidget(m_queryButton);
    fields->addWidget(m_clearButton);
    layout->addLayout(fields);

    SetUpDnsRecordList(m_list, SettingsNames::kDnsQuery, Qt::AlignLeft);
    layout->addWidget(m_list, 1);
    AddList(m_list);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setReadOnly(true);
    m_message->setFont(MonospaceFont());
    m_message->hide();
    layout->addWidget(m_message, 1);

    auto* statusBar = new QHBoxLayout;
    statusBar->setContentsMargins(4, 0, 4, 2);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setText(Tr(IDS_STATUS_READY));
    m_answer->setObjectName(QStringLiteral("answer"));
    statusBar->addWidget(m_status);
    statusBar->addStretch(1);
    statusBar->addWidget(m_answer);
    layout->addLayout(statusBar);

    connect(m_queryButton, &QPushButton::clicked, this, &CDnsQueryPage::OnQuery);
    connect(m_clearButton, &QPushButton::clicked, this, &CDnsQueryPage::OnClear);
    // Enter in the domain field runs the query just as the Query button does.
    connect(m_domain->lineEdit(), &QLineEdit::returnPressed, this, &CDnsQueryPage::OnQuery);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CDnsQueryPage::ShowContextMenu);
}

// Stops the worker before the settings are written, so no query is still running during the save.
CDnsQueryPage::~CDnsQueryPage() {
    m_worker.Stop();
    AppSettings().DnsQuery.Save(CXmlSettings::GetInstance());
}

QString CDnsQueryPage::StatusText() const { return m_status->text(); }

QString CDnsQueryPage::AnswerText() const { return m_answer->text(); }

// Moves `domain` to the front of the history, dropping an earlier copy and trimming to
// CXmlSettings::kMaxRecent; for example [b, a, c] with a gives [a, b, c]. The box is refilled
// under a signal blocker so the clear and refill send no change signals, then it shows the entry
// just used.
void CDnsQueryPage::AddToHistory(const std::string& domain) {
    std::vector<std::string>& recent = AppSettings().DnsQuery.Recent;
    recent.erase(std::remove(recent.begin(), recent.end(), domain), recent.end());
    recent.insert(recent.begin(), domain);
    if (recent.size() > size_t(CXmlSettings::kMaxRecent)) recent.resize(size_t(CXmlSettings::kMaxRecent));
    const QSignalBlocker blocker(m_domain);
    m_domain->clear();
    for (const std::string& entry : recent) m_domain->addItem(QString::fromStdString(entry));
    m_domain->setCurrentIndex(0);
}

// A second press while busy only asks the worker to stop; the busy state ends when a posted report
// calls Finished.
void CDnsQueryPage::OnQuery() {
    if (m_busy) {
        // The query already sent still completes and is shown.
        m_queryButton->setText(Tr(IDS_DNS_QUERY_BUTTON));
        m_worker.Stop();
        return;
    }
    // Fields are read trimmed. The chosen type is set in the settings before the name is checked,
    // but the settings are saved only once the name passes.
    const std::string domain = m_domain->currentText().trimmed().toStdString();
    const std::string server = m_server->currentText().trimmed().toStdString();
    const uint16_t type = uint16_t(m_type->currentData().toInt());
    CDnsQuerySettings& settings = AppSettings().DnsQuery;
    settings.Type.Set(type);
    // The previous outcome is cleared before the check, so a refused name shows only its own
    // error.
    OnClear();
    // A name that cannot be sent is refused here: nothing goes out.
    std::string name, error;
    if (!CQuillDnsQuery::PrepareQueryName(domain, type, name, error)) {
        ShowMessage(QString::fromStdString(error));
        return;
    }
    AddToHistory(domain);
    settings.Save(CXmlSettings::GetInstance());

    m_status->setText(Tr(IDS_STATUS_RUNNING));
    m_queryButton->setText(Tr(IDS_STOP_BUTTON));
    m_busy = true;
    auto post = MakeUiPoster(this);
    // The worker gets its own reference to the query object and copies of the field values, so it
    // reads no widgets.
    std::shared_ptr<CQuillDnsQuery> query = m_query;
    try {
        m_worker.Start([this, post, query, domain, server, type](std::stop_token) {
            CIpAddress address;
            // A server that is not address text is resolved as a host name first, and the status
            // shows that step.
            if (!ParseIpAddressText(server, address)) {
                post([this] { m_status->setText(Tr(IDS_STATUS_RESOLVING)); });
                if (!ResolveDnsServer(server, address)) {
                    post([this] {
                        OnClear();
                        ShowMessage(Tr(IDS_DNS_SERVER_NOT_RESOLVED));
                        Finished();
                    });
                    return;
                }
            }
            // Every path below posts a callback that ends in Finished; widgets are changed only
            // inside those callbacks, never directly on the worker.
            try {
                query->Query(domain, address, type);
                post([this] {
                    FillList();
                    Finished();
                });
            } catch (const CQuillException& failure) {
                const QString message = QString::fromStdString(failure.GetMessage());
                post([this, message] {
                    ShowMessage(message);
                    Finished();
                });
            }
        });
    } catch (const CQuillException& failure) {
        // Start itself failed, so no worker will post anything and the page resets here.
        m_busy = false;
        ShowMessage(QString::fromUtf8(failure.what()));
        Finished();
    }
}

// Leaves the list shown and empty; the status text is not touched, so callers set it themselves.
void CDnsQueryPage::OnClear() {
    m_list->Model()->Clear();
    m_records.clear();
    m_list->show();
    m_message->hide();
    m_message->clear();
    m_answer->clear();
}

// The message box takes the list's place; OnClear swaps them back.
void CDnsQueryPage::ShowMessage(const QString& text) {
    m_message->setPlainText(text);
    m_list->hide();
    m_message->show();
}

// Each row's data is the index its record gets in m_records, so the link survives sorting; for
// example, the third record appended gets data 2.
void CDnsQueryPage::FillList() {
    for (const CDnsRecord& record : m_query->Answer().records) {
        const int row = AppendDnsRecordRow(m_list, m_formatter.Format(record));
        m_list->Model()->SetRowData(row, int(m_records.size()));
        m_records.push_back(record);
    }
}

// The flags and round-trip line appears only when the answer holds any sign of a reply: a
// round-trip time, a nonzero rcode, records or the RD flag. When all of these are zero, the line
// stays empty.
void CDnsQueryPage::Finished() {
    m_busy = false;
    m_queryButton->setText(Tr(IDS_DNS_QUERY_BUTTON));
    m_status->setText(Tr(IDS_STATUS_READY));
    const DnsAnswer& answer = m_query->Answer();
    if (answer.roundTripMicroseconds != 0 || answer.rcode != 0 || !answer.records.empty() || answer.rd)
        m_answer->setText(QStringLiteral("%1: %2   %3: %4 ms")
                              .arg(Tr(IDS_DNS_STATUS_FLAGS), QString::fromStdString(answer.FlagsText()),
                                   Tr(IDS_DNS_STATUS_ROUND_TRIP),
                                   QString::fromStdString(FormatRoundTrip(answer.roundTripMicroseconds))));
    Log("CDnsQueryPage::OnQuery", "  done: %u records", unsigned(answer.records.size()));
    emit queryFinished();
}

// Checks both the row and its stored index and returns an empty text when either is out of range;
// otherwise it maps the record to its target through DnsRecordTarget.
QString CDnsQueryPage::TargetOfRow(int row) const {
    if (row < 0 || row >= m_list->Model()->RowCount()) return {};
    const int index = m_list->Model()->RowData(row).toInt();
    if (index < 0 || size_t(index) >= m_records.size()) return {};
    return QString::fromStdString(DnsRecordTarget(m_records[size_t(index)]));
}

// The copy menu covers every column. The Send-to submenu, added last, is disabled when the
// selected row has no target, and its callback reads the target again when chosen.
void CDnsQueryPage::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    QVector<QPair<QString, int>> columns;
    const auto& modelColumns = m_list->Model()->Columns();
    for (int i = 0; i < modelColumns.size(); ++i) columns.push_back({modelColumns[i].title, i});
    AddCopyMenu(&menu, m_list, columns);
    const int row = m_list->SelectionMark();
    const QString target = TargetOfRow(row);
    AddSendToMenu(&menu, Tr(IDS_MENU_SEND_IP), {tool::Ping, tool::Tracer, tool::Whois},
                  [this, row] { return TargetOfRow(row); });
    menu.actions().last()->setEnabled(!target.isEmpty());
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

// Writes HTML or plain text according to the path. When the message box is showing, its text is
// written in place of the list.
void CDnsQueryPage::OnSaveReport(const QString& path) {
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_TOOL_DNS_QUERY));
    writer.SetHeading(GetString(IDS_DNS_REPORT_DOMAIN) + ": " + m_domain->currentText().toStdString() + "\n" +
                      GetString(IDS_DNS_REPORT_SERVER) + ": " + m_server->currentText().toStdString() + "\n" +
                      GetString(IDS_DNS_REPORT_TYPE) + ": " + m_type->currentText().toStdString());
    if (m_message->isVisible() || m_list->isHidden())
        writer.AddText(m_message->toPlainText().toStdString(), html);
    else
        writer.AddList(CReportListSource(*m_list, true), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}
