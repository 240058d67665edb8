#include "netcfg/ui/AdapterPage.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/ReportWriter.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportListSource.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/ui/PropertyList.h"

CAdapterPage::CAdapterPage(QWidget* parent, std::unique_ptr<CQuillIfConfig> engine)
    : CPageBase(0, parent), m_engine(engine ? std::move(engine) : std::make_unique<CQuillIfConfig>()),
      m_combo(new QComboBox(this)) {
    setObjectName(QStringLiteral("adapterPage"));
    SetToolEnableBit(kToolAdapters);
    m_combo->setObjectName(QStringLiteral("adapters"));
    m_properties = MakeNumberedList(this, QStringLiteral("adapterProperties"),
                                    {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_PROPERTY), 200}, {TrPlain(IDS_COL_VALUE), 320}},
                                    "Adp Columns width", "Adp order");
    m_addresses = MakeNumberedList(this, QStringLiteral("adapterAddresses"),
                                   {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_IP_ADDRESS), 140}, {TrPlain(IDS_COL_MASK), 140}},
                                   "Adp IP Columns width", "Adp IP Columns order");
    m_gateways = MakeNumberedList(this, QStringLiteral("adapterGateways"),
                                  {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_IP_ADDRESS), 240}},
                                  "Adp Gate Columns width", "Adp Gate Columns order");
    for (CExtReportCtrl* list : {m_properties, m_addresses, m_gateways}) AddList(list);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addWidget(m_properties, 2);
    layout->addWidget(new QLabel(TrPlain(IDS_ADAPTER_ADDRESS_LIST), this));
    layout->addWidget(m_addresses, 1);
    layout->addWidget(new QLabel(TrPlain(IDS_ADAPTER_GATEWAY), this));
    layout->addWidget(m_gateways, 1);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { FillLists(); });
    RequestRefresh();
}

void CAdapterPage::ClearLists() {
    for (CExtReportCtrl* list : {m_properties, m_addresses, m_gateways}) list->Model()->Clear();
}

void CAdapterPage::OnRefresh() {
    ClearLists();
    Log("CAdapterPage::OnRefresh", "  update adapters info");
    if (uint32_t error = m_engine->Refresh()) {
        Log("CAdapterPage::OnRefresh", "  exception: %u", error);
        return;
    }
    m_adapters = AdapterRows(m_engine->GetRows());
    Log("CAdapterPage::OnRefresh", "  fill combo");
    const QVariant chosen = m_combo->currentData();
    {
        const QSignalBlocker blocker(m_combo);
        m_combo->clear();
        for (const CIfRow& row : m_adapters)
            m_combo->addItem(QString::fromStdString(InterfaceDescription(row.link)), row.link.index);
        const int position = chosen.isValid() ? m_combo->findData(chosen) : -1;
        m_combo->setCurrentIndex(position >= 0 ? position : (m_combo->count() ? 0 : -1));
    }
    FillLists();
    Log("CAdapterPage::OnRefresh", "  done.");
}

void CAdapterPage::FillLists() {
    const int position = m_combo->currentIndex();
    if (position < 0 || position >= int(m_adapters.size())) {
        ClearLists();
        return;
    }
    const CIfRow& row = m_adapters[size_t(position)];
    FillPropertyList(m_properties, AdapterProperties(row));
    std::vector<QStringList> addresses, gateways;
    for (const auto& [address, mask] : AdapterAddresses(row))
        addresses.push_back({QString::fromStdString(address), QString::fromStdString(mask)});
    for (const std::string& gateway : AdapterGateways(row)) gateways.push_back({QString::fromStdString(gateway)});
    FillNumberedList(m_addresses, addresses);
    FillNumberedList(m_gateways, gateways);
}

void CAdapterPage::OnSaveReport(const QString& path) {
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_REPORT_ADAPTERS));
    writer.SetHeading(m_combo->currentText().toStdString());
    writer.AddList(CReportListSource(*m_properties), html);
    writer.AddBreak(html);
    writer.AddBreak(html);
    writer.AddHeading(GetString(IDS_ADAPTER_ADDRESS_LIST), html);
    writer.AddList(CReportListSource(*m_addresses), html);
    writer.AddBreak(html);
    writer.AddBreak(html);
    writer.AddHeading(GetString(IDS_ADAPTER_GATEWAY), html);
    writer.AddList(CReportListSource(*m_gateways), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}
