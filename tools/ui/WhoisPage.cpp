/*
 * Lays out host, query kind, server, time-out and RDAP fields over a read-only answer box and a
 * status label, and refills the server box from the loaded server list whenever the host text or
 * the kind changes. OnWhois either stops the running look-up or calls Start, which gathers the
 * fields, turns them into a session request and runs a new session on m_worker through a
 * CWhoisRunner. The session's callbacks pass through CRelay as queued calls that update m_box and
 * redraw the answer box; the runner then posts OnFinished with its run number, so only the newest
 * look-up's end clears m_busy and resets the button.
 */
#include "tools/ui/WhoisPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "app/ui/pages/ListToolPage.h"
#include "controls/UiPost.h"
#include "core/QuillException.h"
#include "tools/WhoisLookup.h"
#include "tools/WhoisSession.h"

namespace {
// The most hosts RememberHost keeps in the history.
constexpr int kRecentCount = 10;
constexpr int kPingTool = 6;
constexpr int kTracerTool = 7;
}  // namespace

// Hands the session's callbacks (worker thread) to the page (user-interface
// thread) as queued calls; calls still queued when the page goes are dropped.
// On the page they go to the answer box's text, which the box then shows.
class CWhoisPage::CRelay : public IWhoisSessionListener {
public:
    explicit CRelay(CWhoisPage* page) : m_page(page), m_post(MakeUiPoster(page)) {}

    void OnRedirect(const std::string& server) override
    {
        // The server name is copied into the call, because the worker's string may be gone by the
        // time the page runs it.
        Post([page = m_page, server] {
            page->m_box.OnRedirect(server);
            page->ShowBox();
            // A redirect replaces whatever the server box held with the one server the session
            // moved on to.
            page->m_server->clear();
            page->m_server->addItem(QString::fromStdString(server));
            page->m_server->setCurrentIndex(0);
        });
    }
    void OnMessage(const std::string& text) override
    {
        Post([page = m_page, text] {
            page->m_box.OnMessage(text);
            page->ShowBox();
        });
    }
    void OnAnswer(const std::string& text) override
    {
        Post([page = m_page, text] {
            page->m_box.OnAnswer(text);
            page->ShowBox();
        });
    }
    void OnAnswerCut() override
    {
        Post([page = m_page] { page->m_box.OnAnswerCut(); });
    }

private:
    template <typename Call>
    void Post(Call call)
    {
        m_post(std::move(call));
    }
    CWhoisPage* m_page;
    UiPoster m_post;
};

// The worker's body: the session, then the page's completion handler.
class CWhoisRunner : public IExecutable {
public:
    CWhoisRunner(CWhoisSession& session, IWhoisSessionListener& listener, QObject* page,
                 std::function<void()> finished)
        : m_session(session), m_listener(listener), m_post(MakeUiPoster(page)), m_finished(std::move(finished)) {}
    void Run() override
    {
        try {
            m_session.Run();
        } catch (const std::exception& error) {
            // A look-up that throws ends like a failed one; the program goes on.
            m_listener.OnMessage(error.what());
        }
        // The completion handler is posted after a normal end and after a thrown one alike, and
        // like the relay's calls it is dropped when the page has gone.
        m_post(m_finished);
    }
    void Stop() override { m_session.Stop(); }

private:
    CWhoisSession& m_session;
    IWhoisSessionListener& m_listener;
    UiPoster m_post;
    std::function<void()> m_finished;
};

CWhoisPage::CWhoisPage(QWidget* parent)
    : CPageBase(kTools[tool::Whois].menuCommand, parent), m_relay(std::make_unique<CRelay>(this))
{
    setObjectName(QStringLiteral("Whois"));
    setWindowTitle(TrPlain(kTools[tool::Whois].titleString));
    CWhoisSettings& settings = AppSettings().Whois;
    // The settings are loaded before any field reads its starting value from them.
    settings.Load(CXmlSettings::GetInstance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::Whois, this));

    auto* form = new QGridLayout;
    form->setContentsMargins(6, 2, 6, 2);
    m_host = MakeHostField(settings.Recent, this);
    m_host->setObjectName(QStringLiteral("host"));
    m_host->setMinimumWidth(260);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kind"));
    for (uint32_t text : {IDS_WHOIS_KIND_AUTO, IDS_WHOIS_KIND_ADDRESS, IDS_WHOIS_KIND_DOMAIN}) m_kind->addItem(Tr(text));
    // Out-of-range stored values are pulled into the three kinds: a stored 5 selects index 2.
    m_kind->setCurrentIndex(std::clamp(settings.Query.Get(), 0, 2));
    m_server = new QComboBox(this);
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setEditable(true);
    m_server->setMinimumWidth(220);
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_timeout->setRange(1, 120);
    m_timeout->setValue(std::clamp(settings.Timeout.Get(), 1, 120));
    m_useRdap = new QCheckBox(Tr(IDS_WHOIS_USE_RDAP), this);
    m_useRdap->setObjectName(QStringLiteral("useRdap"));
    m_useRdap->setChecked(settings.UseRdap.Get() != 0);
    m_whois = new QPushButton(Tr(IDS_WHOIS_BUTTON), this);
    m_whois->setObjectName(QStringLiteral("whois"));
    m_whois->setDefault(true);
    m_clear = new QPushButton(Tr(IDS_CLEAR_BUTTON), this);
    m_clear->setObjectName(QStringLiteral("clear"));

    auto label = [this](uint32_t text, QWidget* buddy) {
        auto* widget = new QLabel(Tr(text), this);
        widget->setBuddy(buddy);
        return widget;
    };
    form->addWidget(label(IDS_LABEL_HOST, m_host), 0, 0);
    form->addWidget(m_host, 0, 1);
    form->addWidget(label(IDS_WHOIS_LABEL_QUERY, m_kind), 0, 2);
    form->addWidget(m_kind, 0, 3);
    form->addWidget(m_whois, 0, 5);
    form->addWidget(label(IDS_WHOIS_LABEL_SERVER, m_server), 1, 0);
    form->addWidget(m_server, 1, 1);
    form->addWidget(label(IDS_LABEL_TIMEOUT, m_timeout), 1, 2);
    form->addWidget(m_timeout, 1, 3);
    form->addWidget(m_useRdap, 1, 4);
    form->addWidget(m_clear, 1, 5);
    form->setColumnStretch(1, 1);
    layout->addLayout(form);

    m_answer = new QPlainTextEdit(this);
    m_answer->setObjectName(QStringLiteral("answer"));
    m_answer->setReadOnly(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_answer->setFont(mono);
    m_answer->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_answer, 1);

    m_status = new QLabel(Tr(IDS_STATUS_READY), this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(m_status);

    // The server list must be loaded before FillServerBox looks hosts up in it.
    m_servers.Load(WhoisServerListPath());
    FillServerBox();

    connect(m_whois, &QPushButton::clicked, this, &CWhoisPage::OnWhois);
    connect(m_clear, &QPushButton::clicked, this, &CWhoisPage::OnClear);
    // Changing the kind or editing the host throws away any server typed into the box and offers
    // the list's servers again.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CWhoisPage::FillServerBox);
    connect(m_host, &QComboBox::editTextChanged, this, &CWhoisPage::FillServerBox);
    connect(m_host->lineEdit(), &QLineEdit::returnPressed, this, &CWhoisPage::OnWhois);
    connect(m_answer, &QWidget::customContextMenuRequested, this, &CWhoisPage::ShowContextMenu);
}

CWhoisPage::~CWhoisPage()
{
    // The look-up is stopped and joined before the settings are stored and the members it uses go.
    StopRunning();
    StoreSettings();
}

void CWhoisPage::StoreSettings()
{
    CWhoisSettings& settings = AppSettings().Whois;
    settings.Timeout.Set(m_timeout->value());
    settings.Query.Set(m_kind->currentIndex());
    settings.UseRdap.Set(m_useRdap->isChecked() ? 1 : 0);
    settings.Save(CXmlSettings::GetInstance());
}

// The index is cast straight to the kind, so the combo box items must stay in the enum's order.
WhoisQueryKind CWhoisPage::Kind() const { return static_cast<WhoisQueryKind>(m_kind->currentIndex()); }

// Stays true from a successful start until the current run's OnFinished, not merely while the
// thread runs.
bool CWhoisPage::IsRunning() const { return m_busy; }

void CWhoisPage::SetHostText(const QString& text)
{
    m_host->setEditText(text);
    FillServerBox();
}

void CWhoisPage::OnOptions() { CPageBase::OnOptions(); }

void CWhoisPage::FillServerBox()
{
    m_server->clear();
    // When no entry matches the host and kind, the server box stays empty.
    const WhoisServerEntry* entry = SelectWhoisEntry(m_servers, m_host->currentText().trimmed().toStdString(), Kind());
    if (!entry) return;
    for (const std::string& server : entry->servers) m_server->addItem(QString::fromStdString(server));
    m_server->setCurrentIndex(0);
}

void CWhoisPage::OnWhois()
{
    if (IsRunning()) {
        // Set before stopping, so the finish handler shows Stopped rather than Ready.
        m_stopped = true;
        StopRunning();
        return;
    }
    Start();
}

void CWhoisPage::OnClear()
{
    // Both the answer text kept in m_box and the widget showing it are emptied.
    m_box.Clear();
    m_answer->clear();
}

void CWhoisPage::AppendLine(const QString& text)
{
    m_box.AddLine(text.toStdString());
    ShowBox();
}

// The whole text is replaced on each call, so the widget always shows exactly m_box.
void CWhoisPage::ShowBox() { m_answer->setPlainText(QString::fromStdString(m_box.Text())); }

void CWhoisPage::Start()
{
    // The answer is cleared before the checks, so a refused start leaves only its own message.
    OnClear();
    m_stopped = false;
    WhoisLookupInput input;
    input.host = m_host->currentText().trimmed().toStdString();
    input.server = m_server->currentText().trimmed().toStdString();
    input.kind = Kind();
    input.timeoutSeconds = m_timeout->value();
    input.autoRedirect = AppSettings().Whois.AutoRedirect.Get() != 0;
    input.useRdap = m_useRdap->isChecked();
    input.rdapFallback = AppSettings().Whois.RdapFallback.Get() != 0;
    // Without a port 43 server and without RDAP there is nothing to ask, so no look-up starts.
    if (input.server.empty() && !input.useRdap) {
        AppendLine(Tr(IDS_WHOIS_NO_SERVER));
        return;
    }
    // Only an address query whose host is not address text needs resolving; the wait cursor covers
    // PrepareWhoisRequest, which runs on the page's thread.
    const bool resolving = (input.kind == WhoisQueryKind::Address) && !IsWhoisAddressText(input.host);
    if (resolving) {
        AppendLine(Tr(IDS_WHOIS_RESOLVING));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    WhoisSessionRequest request;
    const uint32_t problem = PrepareWhoisRequest(input, m_servers, request);
    if (resolving) QApplication::restoreOverrideCursor();
    // A nonzero problem is a string id, shown as one line in the answer box; the look-up does not
    // start.
    if (problem) {
        AppendLine(Tr(problem));
        return;
    }

    m_session = std::make_unique<CWhoisSession>(std::move(request), *m_relay);
    // Each look-up gets the next number, captured by its finish handler: when look-up 2 is
    // current, a late finish from look-up 1 changes nothing.
    const unsigned run = ++m_run;
    m_runner = std::make_unique<CWhoisRunner>(*m_session, *m_relay, this, [this, run] { OnFinished(run); });
    try {
        // When the thread cannot start, an error box shows and the page stays idle with m_busy
        // false.
        m_worker.Start(m_runner.get());
    } catch (const CQuillException& error) {
        QMessageBox::critical(this, windowTitle(), Tr(IDS_WHOIS_START_FAILED) + FormatError(error.GetCode()));
        return;
    }
    m_busy = true;
    m_status->setText(Tr(IDS_STATUS_RUNNING));
    // The host is remembered and the settings stored only once the worker runs.
    RememberHost(input.host);
    StoreSettings();
    UpdateButton();
}

void CWhoisPage::StopRunning()
{
    // Without a runner no look-up ever started, so there is no thread to stop or join.
    if (!m_runner) return;
    m_worker.StopAndJoin();
}

void CWhoisPage::OnFinished(unsigned run)
{
    // The end of a look-up that a newer one replaced changes nothing.
    if (run != m_run) return;
    m_busy = false;
    m_status->setText(Tr(m_stopped ? IDS_STATUS_STOPPED : IDS_STATUS_READY));
    UpdateButton();
    emit whoisFinished();
}

void CWhoisPage::UpdateButton() { m_whois->setText(Tr(IsRunning() ? IDS_STOP_BUTTON : IDS_WHOIS_BUTTON)); }

void CWhoisPage::RememberHost(const std::string& host)
{
    if (host.empty()) return;
    std::vector<std::string>& recent = AppSettings().Whois.Recent;
    // A host already in the history moves to the front rather than appearing twice: with a, b, c
    // and host b the list becomes b, a, c, and then is cut to kRecentCount.
    recent.erase(std::remove(recent.begin(), recent.end(), host), recent.end());
    recent.insert(recent.begin(), host);
    if (recent.size() > kRecentCount) recent.resize(kRecentCount);
    // Signals are blocked so clearing and refilling the box does not call FillServerBox, and the
    // typed text is put back afterwards.
    const QSignalBlocker blocker(m_host);
    const QString text = m_host->currentText();
    m_host->clear();
    for (const std::string& entry : recent) m_host->addItem(QString::fromStdString(entry));
    m_host->setEditText(text);
}

void CWhoisPage::ShowContextMenu(const QPoint& position)
{
    QMenu menu(this);
    // The first item mirrors the Whois button, stopping a running look-up or starting one.
    menu.addAction(Tr(IsRunning() ? IDS_STOP_BUTTON : IDS_WHOIS_BUTTON), this, &CWhoisPage::OnWhois);
    menu.addAction(Tr(IDS_CLEAR_BUTTON), this, &CWhoisPage::OnClear);
    menu.addSeparator();
    // The host text goes as typed: ping and trace resolve names themselves.
    AddSendToMenu(&menu, Tr(IDS_MENU_SEND_IP), {kPingTool, kTracerTool},
                  [this] { return m_host->currentText().trimmed(); });
    menu.exec(m_answer->mapToGlobal(position));
}

void CWhoisPage::OnSaveReport(const QString& path)
{
    // The path decides whether the report is written as HTML or as plain text.
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_TOOL_WHOIS) + ": " + m_host->currentText().toStdString());
    writer.AddText(m_box.Text(), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}
