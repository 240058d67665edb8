/*
 * Shows the network parameters, the external address and the DNS servers with their host names.
 * OnRefresh reads the parameters from the source and fills both lists. Server names missing from
 * the host cache are requested from the resolver, their rows are marked pending, and a one-second
 * timer polls the cache until every pending row has a name. The external-address button runs a
 * query on m_query with a cancel flag tied to the stop token; the result is posted back and the
 * button is enabled again, so only one query runs at a time.
 */
#include "netcfg/ui/NetworkPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportListSource.h"
#include "controls/UiPost.h"
#include "names/HostCache.h"
#include "names/Resolver.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/ui/PropertyList.h"

namespace {
// The server rows are number, address and name, so column 1 holds the address and column 2 the
// name.
constexpr int kNameColumn = 2;
constexpr int kNamePollMs = 1000;
}  // namespace

// A null source falls back to the platform's source, a null cache to the shared host cache, and an
// empty requestName to the shared resolver's AddRequest.
CNetworkPage::CNetworkPage(QWidget* parent, std::unique_ptr<platform::INetworkParameterSource> source,
                           CQuillHostCache* cache, NameRequest requestName)
    : CPageBase(0, parent),
      m_source(source ? std::move(source) : platform::CreateNetworkParameterSource()),
      m_cache(cache ? *cache : CQuillHostCache::GetInstance()),
      m_requestName(requestName ? std::move(requestName)
                                : NameRequest([](const CIpAddress& address) { CQuillResolver::GetInstance().AddRequest(address); })),
      m_timer(new QTimer(this)), m_externalButton(new QPushButton(Tr(IDS_EXTERNAL_IP_BUTTON), this)),
      m_externalAddress(new QLineEdit(this)) {
    setObjectName(QStringLiteral("networkPage"));
    SetToolEnableBit(kToolAdapters);
    m_parameters = MakeNumberedList(this, QStringLiteral("networkParameters"),
                                    {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_PROPERTY), 240}, {TrPlain(IDS_COL_VALUE), 140}},
                                    "Net Columns width", "Net Columns order");
    m_servers = MakeNumberedList(this, QStringLiteral("dnsServers"),
                                 {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_IP_ADDRESS), 120}, {TrPlain(IDS_COL_HOST_NAME), 240}},
                                 "Net DNS Columns width", "Net DNS Columns order");
    AddList(m_parameters);
    AddList(m_servers);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_parameters, 1);
    m_externalButton->setObjectName(QStringLiteral("externalIp"));
    m_externalAddress->setObjectName(QStringLiteral("externalAddress"));
    m_externalAddress->setReadOnly(true);
    auto* external = new QHBoxLayout;
    external->addWidget(m_externalButton);
    external->addWidget(m_externalAddress, 1);
    layout->addLayout(external);
    connect(m_externalButton, &QPushButton::clicked, this, &CNetworkPage::OnExternalAddress);
    layout->addWidget(new QLabel(TrPlain(IDS_REPORT_DNS_SERVERS), this));
    layout->addWidget(m_servers, 1);
    m_timer->setInterval(kNamePollMs);
    connect(m_timer, &QTimer::timeout, this, &CNetworkPage::FillPendingNames);
    // With no URL set, the box shows the text for an empty result from the start.
    if (AppSettings().General.ExternalIpUrl.Get().empty()) ShowExternalAddress({});
    Log("CNetworkPage::OnInitDialog", "  Refresh...");
    RequestRefresh();
}

// The query looks at its cancel flag at least once a second.
CNetworkPage::~CNetworkPage() { m_query.StopAndJoin(); }

// Applies to queries started after this call; each query gets its own copy of get.
void CNetworkPage::SetAddressQuery(ExternalAddressQuery::Get get, int timeoutMs) {
    m_get = std::move(get);
    m_timeoutMs = timeoutMs;
}

void CNetworkPage::OnOptions() {
    CPageBase::OnOptions();
    // A URL taken away in the options: the address shown came from it.
    if (m_externalButton->isEnabled() && AppSettings().General.ExternalIpUrl.Get().empty()) ShowExternalAddress({});
}

void CNetworkPage::OnExternalAddress() {
    // Guards against a second query while one is running.
    if (!m_externalButton->isEnabled()) return;
    ExternalAddressQuery query;
    query.url = AppSettings().General.ExternalIpUrl.Get();
    query.timeoutMs = m_timeoutMs;
    query.get = m_get;
    // With no URL no thread is started, but externalAddressDone is still emitted so that anyone
    // waiting gets it.
    if (query.url.empty()) {
        ShowExternalAddress({});
        emit externalAddressDone();
        return;
    }
    Log("CNetworkPage::OnExternalAddress", "  query %s", query.url.c_str());
    m_externalAddress->setText(Tr(IDS_WAITING));
    m_externalAddress->setToolTip(QString());
    m_externalButton->setEnabled(false);
    // The last query has ended (the button was disabled): Start only joins it.
    m_query.Start([this, post = MakeUiPoster(this), query](std::stop_token stop) mutable {
        // The flag lives on the worker's stack, and the stop callback sets it when stop is
        // requested; onStop is destroyed before the lambda returns, so the flag outlives every
        // write to it.
        std::atomic<bool> cancelled{false};
        std::stop_callback onStop(stop, [&cancelled] { cancelled = true; });
        query.cancel = &cancelled;
        ExternalAddressResult result;
        try {
            result = QueryExternalAddress(query);
        } catch (const std::exception& error) {
            // An exception becomes a no-answer result with its message as the detail, so a result
            // is always posted and the button is always enabled again.
            result.status = ExternalAddressStatus::kNoAnswer;
            result.detail = error.what();
        }
        post([this, result] {
            ShowExternalAddress(result);
            m_externalButton->setEnabled(true);
            emit externalAddressDone();
        });
    });
}

void CNetworkPage::ShowExternalAddress(const ExternalAddressResult& result) {
    // The text depends on the timeout as well as on the result.
    const QString text = QString::fromStdString(ExternalAddressText(result, m_timeoutMs));
    if (result.status != ExternalAddressStatus::kOk)
        Log("CNetworkPage::ShowExternalAddress", "  no address: %s", text.toStdString().c_str());
    m_externalAddress->setText(text);
    // A reason may be longer than the box.
    m_externalAddress->setToolTip(result.status == ExternalAddressStatus::kOk ? QString() : text);
    // The start of a long text is kept in view.
    m_externalAddress->setCursorPosition(0);
}

// The timer runs only while some rows are pending, so it tells whether names are still awaited.
bool CNetworkPage::IsWaitingForNames() const { return m_timer->isActive(); }

void CNetworkPage::OnRefresh() {
    Log("CNetworkPage::OnRefresh", "  update network");
    platform::NetworkParameters parameters;
    // A read failure leaves both lists as they were.
    if (int error = m_source->Read(parameters)) {
        Log("CNetworkPage::OnRefresh", "  exception: %u", unsigned(error));
        return;
    }
    Log("CNetworkPage::OnRefresh", "  print info");
    FillPropertyList(m_parameters, NetworkProperties(parameters));
    Log("CNetworkPage::OnRefresh", "  print dns");
    // Pending entries are row positions in the list built below, so the old ones are dropped.
    m_pendingRows.clear();
    std::vector<QStringList> rows;
    for (const std::string& server : parameters.dnsServers) {
        const CIpAddress address = CIpAddress::FromText(server);
        std::string name = m_cache.Find(address);
        if (name.empty()) {
            m_requestName(address);
            // The row index is the count before the push; e.g. a second server with no cached name
            // marks row 1.
            m_pendingRows.insert(int(rows.size()));
            name = GetString(IDS_WAITING);
        }
        rows.push_back({QString::fromStdString(server), QString::fromStdString(name)});
    }
    FillNumberedList(m_servers, rows);
    // The poll runs only while some name is still pending.
    if (m_pendingRows.isEmpty())
        m_timer->stop();
    else
        m_timer->start();
    Log("CNetworkPage::OnRefresh", "  done");
}

void CNetworkPage::FillPendingNames() {
    CReportModel* model = m_servers->Model();
    // A pending row that lies past the end of the list is dropped. Otherwise its address in column
    // 1 is looked up again; a name that is found is written to column 2 and the row is dropped,
    // and a row still without a name waits for the next tick.
    for (auto it = m_pendingRows.begin(); it != m_pendingRows.end();) {
        const int row = *it;
        const std::string name =
            row < model->RowCount() ? m_cache.Find(CIpAddress::FromText(model->Text(row, 1).toStdString())) : "";
        if (row >= model->RowCount() || !name.empty()) {
            if (row < model->RowCount()) model->SetText(row, kNameColumn, QString::fromStdString(name));
            it = m_pendingRows.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pendingRows.isEmpty()) m_timer->stop();
}

void CNetworkPage::OnSaveReport(const QString& path) {
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_REPORT_NETWORK_PARAMS));
    writer.AddList(CReportListSource(*m_parameters), html);
    // The external address goes into the report only when the box has text.
    if (!m_externalAddress->text().isEmpty()) {
        writer.AddBreak(html);
        writer.AddText(GetString(IDS_ROW_EXTERNAL_ADDRESS) + ": " + m_externalAddress->text().toStdString(), html);
    }
    // Two breaks set the DNS server section apart from the parameters.
    writer.AddBreak(html);
    writer.AddBreak(html);
    writer.AddHeading(GetString(IDS_REPORT_DNS_SERVERS), html);
    writer.AddList(CReportListSource(*m_servers), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}
