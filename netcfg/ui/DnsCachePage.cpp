/*
 * Shows the caching resolver's entries, which are read on a worker thread. Refresh, Flush and
 * Register all go through StartWork: it clears the page, copies the shared cache and the last
 * resolver request, and runs the optional operation and then a cache read on m_worker. Results
 * come back to the UI thread through the poster, where Show fills the record list or falls back to
 * the text box. m_busy blocks a second start until Show runs or starting fails, and m_request is
 * replaced only by what a read found, so Flush and Register act on the resolver of the last
 * refresh.
 */
#include "netcfg/ui/DnsCachePage.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "app/DiagnosticLog.h"
#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/AdminRights.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportListSource.h"
#include "core/QuillException.h"
#include "dns/ui/DnsRecordList.h"
#include "controls/UiPost.h"

namespace {
// The function name that refresh failures and results are logged under.
constexpr const char* kRefreshFunction = "CDnsCachePage::OnRefresh";
}

// A null cache means a default CQuillDnsCache is built.
CDnsCachePage::CDnsCachePage(QWidget* parent, std::shared_ptr<CQuillDnsCache> cache)
    : CPageBase(0, parent), m_list(new CExtReportCtrl(this)), m_text(new QPlainTextEdit(this)),
      m_flush(new QPushButton(Tr(IDS_DNS_FLUSH), this)), m_register(new QPushButton(Tr(IDS_DNS_REGISTER), this)),
      m_cache(cache ? std::move(cache) : std::make_shared<CQuillDnsCache>()),
      m_formatter(DnsTtlStyle::Seconds) {
    setObjectName(QStringLiteral("DnsCache"));
    SetToolEnableBit(kToolAdapters);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    m_flush->setObjectName(QStringLiteral("flush"));
    m_register->setObjectName(QStringLiteral("register"));
    buttons->addWidget(m_flush);
    buttons->addWidget(m_register);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    SetUpDnsRecordList(m_list, SettingsNames::kDnsCache, Qt::AlignRight);
    layout->addWidget(m_list, 1);
    AddList(m_list);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setReadOnly(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_text->setFont(mono);
    // The text box is used only when the resolver cannot list its entries or the worker fails to
    // start.
    m_text->hide();
    layout->addWidget(m_text, 1);

    connect(m_flush, &QPushButton::clicked, this, &CDnsCachePage::OnFlush);
    connect(m_register, &QPushButton::clicked, this, &CDnsCachePage::OnRegister);
}

// The worker's closures use `this` and post back to it, so the worker is stopped before anything
// of the page is torn down.
CDnsCachePage::~CDnsCachePage() { m_worker.Stop(); }

// The first read waits until the tab is first shown; later shows do not read again.
void CDnsCachePage::showEvent(QShowEvent* event) {
    CPageBase::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    RequestRefresh();
}

// An empty operation means a read only, so failureText is never used.
void CDnsCachePage::OnRefresh() { StartWork({}, 0, false); }

void CDnsCachePage::OnFlush() {
    // If the rights check fails, nothing starts.
    if (!EnsureAdminRights(this, platform::PrivilegedClass::kFlushResolver)) return;
    // The operation returns the error code; with reload false, a 0 shows no message and only the
    // read follows.
    StartWork([](const platform::ResolverCacheRequest& request) {
        return platform::GetPrivilegedOps().FlushResolver(request).error;
    }, IDS_DNS_CACHE_FLUSH_FAILED, false);
}

void CDnsCachePage::OnRegister() {
    if (!EnsureAdminRights(this, platform::PrivilegedClass::kFlushResolver)) return;
    // reload is true, so a successful reload also reports that it is done.
    StartWork([](const platform::ResolverCacheRequest& request) {
        return platform::GetPrivilegedOps().ReloadResolver(request).error;
    }, IDS_DNS_CACHE_REGISTER_FAILED, true);
}

void CDnsCachePage::StartWork(std::function<int(const platform::ResolverCacheRequest&)> operation,
                              uint32_t failureText, bool reload) {
    // A press while work is running is dropped, not queued.
    if (m_busy) return;
    m_busy = true;
    // The page goes back to an empty list view before the work, so nothing stale stays on screen
    // while it runs.
    m_list->Model()->Clear();
    m_list->show();
    m_text->hide();
    m_text->clear();
    auto post = MakeUiPoster(this);
    // The cache pointer and the request are copied here on the UI thread, so the worker never
    // touches m_cache or m_request themselves.
    std::shared_ptr<CQuillDnsCache> cache = m_cache;
    const platform::ResolverCacheRequest request = m_request;
    try {
        m_worker.Start([this, post, cache, request, operation, failureText, reload](std::stop_token) {
            if (operation) {
                const int rc = operation(request);
                // A message is posted when the operation failed, or on any outcome when reload is
                // set. For example, rc 0 with reload gives the done note, ENOTSUP gives the
                // informational note, and any other code gives a critical box with failureText, ":
                // " and the formatted error.
                if (rc != 0 || reload) {
                    post([this, rc, failureText] {
                        if (rc == 0)
                            QMessageBox::information(this, QString::fromUtf8(kAppTitle), Tr(IDS_DNS_CACHE_REGISTER_DONE));
                        else if (rc == ENOTSUP)
                            QMessageBox::information(this, QString::fromUtf8(kAppTitle), Tr(IDS_DNS_CACHE_REGISTER_NONE));
                        else
                            QMessageBox::critical(this, QString::fromUtf8(kAppTitle),
                                                  Tr(failureText) + QStringLiteral(": ") + FormatError(uint32_t(rc)));
                    });
                }
            }
            // The read runs whatever the operation returned, so the tab is refreshed after every
            // Flush and Register too. The view is held by shared_ptr so the posted closure only
            // copies a pointer.
            auto view = std::make_shared<DnsCacheView>(cache->Read());
            const platform::ResolverCacheRequest found = cache->Request();
            // m_request is replaced only here, on the UI thread.
            post([this, view, found] {
                m_request = found;
                Show(*view);
            });
        });
    } catch (const CQuillException& failure) {
        // When Start throws, no worker runs, so m_busy is cleared here and the failure text takes
        // the list's place.
        m_busy = false;
        Log(kRefreshFunction, "  exception: %u", failure.GetCode());
        ShowText(QString::fromUtf8(failure.what()));
    }
}

void CDnsCachePage::Show(const DnsCacheView& view) {
    // The busy flag is cleared before filling, so a new request is possible once the outcome is on
    // screen.
    m_busy = false;
    if (view.listed) {
        for (const CDnsRecord& record : view.records) AppendDnsRecordRow(m_list, m_formatter.Format(record));
    } else {
        ShowText(QString::fromStdString(view.text));
    }
    // The entry count is logged for the text case as well.
    Log(kRefreshFunction, "  resolver %s: %u entries", platform::CachingResolverName(view.resolver),
        unsigned(view.records.size()));
    emit refreshed();
}

// The text box takes the list's place; StartWork switches back.
void CDnsCachePage::ShowText(const QString& text) {
    m_text->setPlainText(text);
    m_list->hide();
    m_text->show();
}

void CDnsCachePage::OnSaveReport(const QString& path) {
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_REPORT_DNS_CACHE));
    // isVisible is false while the page itself is not shown, so the list's hidden flag also
    // decides whether the text or the list goes into the report.
    if (m_text->isVisible() || m_list->isHidden())
        writer.AddText(m_text->toPlainText().toStdString(), html);
    else
        writer.AddList(CReportListSource(*m_list, true), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}
