/*
 * Shows one link's properties. OnRefresh reloads the engine's tables, refills the combo box while
 * keeping the chosen link, and then FillList looks up the chosen interface index in the engine and
 * fills the numbered property list. A change in the combo box refills only the list, from the rows
 * the engine already holds, with no reload. A failed reload leaves the list empty and the combo
 * box as it was.
 */
#include "netcfg/ui/IfConfigPage.h"

#include <QComboBox>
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

namespace {

// Puts the links into the combo box (item data: interface index), keeping the
// chosen one selected while it is there, else choosing the first.
void FillCombo(QComboBox* combo, const std::vector<CIfRow>& rows) {
    // The chosen index is read before clear(). The blocker keeps clear, addItem and
    // setCurrentIndex from firing currentIndexChanged, which would run FillList for every step;
    // OnRefresh calls FillList once afterwards.
    const QVariant chosen = combo->currentData();
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const CIfRow& row : rows)
        combo->addItem(QString::fromStdString(InterfaceDescription(row.link)), row.link.index);
    // For example, if index 7 was chosen and is now the third item, position is 2 and it stays
    // selected. If link 7 is gone the first item is chosen, and an empty combo box gets -1.
    const int position = chosen.isValid() ? combo->findData(chosen) : -1;
    combo->setCurrentIndex(position >= 0 ? position : (combo->count() ? 0 : -1));
}

}  // namespace

CIfConfigPage::CIfConfigPage(QWidget* parent, std::unique_ptr<CQuillIfConfig> engine)
    : CPageBase(0, parent), m_engine(engine ? std::move(engine) : std::make_unique<CQuillIfConfig>()),
      m_combo(new QComboBox(this)) {
    setObjectName(QStringLiteral("interfacePage"));
    SetToolEnableBit(kToolAdapters);
    m_combo->setObjectName(QStringLiteral("interfaces"));
    // Three columns (number, property, value) whose widths and order are kept under the two
    // setting names given.
    m_list = MakeNumberedList(this, QStringLiteral("interfaceProperties"),
                              {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_PROPERTY), 240}, {TrPlain(IDS_COL_VALUE), 240}},
                              "If Columns width", "If Columns order");
    AddList(m_list);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addWidget(m_list, 1);
    // A new selection refills the list only; it does not reload the tables.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { FillList(); });
    Log("CIfConfigPage::OnInitDialog", "  Refresh IF");
    RequestRefresh();
}

void CIfConfigPage::OnRefresh() {
    // The list is cleared first, so a failed reload leaves it empty instead of showing old values.
    m_list->Model()->Clear();
    Log("CIfConfigPage::OnRefresh", "  update if");
    if (uint32_t error = m_engine->Refresh()) {
        Log("CIfConfigPage::OnRefresh", "  exception: %u", error);
        return;
    }
    const std::vector<CIfRow> rows = m_engine->GetRows();
    Log("CIfConfigPage::OnRefresh", "  fill combo: %d", int(rows.size()));
    FillCombo(m_combo, rows);
    FillList();
    Log("CIfConfigPage::OnRefresh", "  done");
}

void CIfConfigPage::FillList() {
    CIfRow row;
    // With no selection, or a link the engine no longer finds, the list is left empty.
    if (!m_combo->currentData().isValid() || !m_engine->Find(m_combo->currentData().toUInt(), row)) {
        m_list->Model()->Clear();
        return;
    }
    FillPropertyList(m_list, InterfaceProperties(row));
}

void CIfConfigPage::OnSaveReport(const QString& path) {
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_REPORT_INTERFACES));
    // The report holds the list of the chosen link only.
    writer.AddList(CReportListSource(*m_list), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}
