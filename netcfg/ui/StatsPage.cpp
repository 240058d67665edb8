/*
 * Turns the kernel's TCP, UDP, IP and ICMP counters into four report lists, one per tab. A refresh
 * first has the engine re-read every counter, then fills each tab from the engine's rows. The
 * timer and the menu's Refresh both go through RequestRefresh, and SetAutoRefresh starts or stops
 * that timer and stores the choice in the Statistics settings. The settings are loaded in the
 * constructor before the auto-refresh choice is read, and saved in the destructor. Saving a report
 * writes the four lists into one file.
 */
#include "netcfg/ui/StatsPage.h"

#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "app/ui/pages/ListToolPage.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportListSource.h"
#include "netcfg/StatsReport.h"

namespace {
// The tabs are added in this order, and m_lists, kWidthKeys and kOrderKeys are all indexed by
// int(tab), so the three arrays must stay in the same order.
constexpr StatsTab kTabs[] = {StatsTab::Tcp, StatsTab::Udp, StatsTab::Ip, StatsTab::Icmp};
// Settings keys of each tab's column layout.
constexpr const char* kWidthKeys[] = {"Tcp Columns Width", "Udp Columns Width", "Ip Columns Width",
                                      "Icmp Columns Width"};
constexpr const char* kOrderKeys[] = {"Tcp Columns Order", "Udp Columns Order", "Ip Columns Order",
                                      "Icmp Columns Order"};

CStatisticsSettings& Settings() { return AppSettings().Statistics; }
}  // namespace

CStatsPage::CStatsPage(QWidget* parent, std::unique_ptr<CQuillStatistics> engine)
    : CPageBase(kTools[tool::Statistics].menuCommand, parent),
      m_engine(engine ? std::move(engine) : std::make_unique<CQuillStatistics>()) {
    setObjectName(QString::fromLatin1(kTools[tool::Statistics].reportName));
    setWindowTitle(TrPlain(kTools[tool::Statistics].titleString));
    SetToolEnableBit(kToolStatistics);
    // This must come before SetAutoRefresh below, which reads AutoRefresh and Interval from these
    // settings.
    Settings().Load(CXmlSettings::GetInstance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::Statistics, this));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("statisticsTabs"));
    for (StatsTab tab : kTabs) {
        m_lists[int(tab)] = MakeTab(tab);
        m_tabs->addTab(m_lists[int(tab)], QStringLiteral(" %1 ").arg(TrPlain(StatsTabTitle(tab))));
    }
    layout->addWidget(m_tabs, 1);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CPageBase::RequestRefresh);
    // SetAutoRefresh also writes the value back into the settings, so the destructor saves the
    // same choice again.
    SetAutoRefresh(Settings().AutoRefresh.Get() != 0);
    // The lists are empty until the first refresh, so one is asked for at once instead of waiting
    // for the first tick of the timer.
    RequestRefresh();
}

CStatsPage::~CStatsPage() { Settings().Save(CXmlSettings::GetInstance()); }

CExtReportCtrl* CStatsPage::MakeTab(StatsTab tab) {
    auto* list = new CExtReportCtrl(m_tabs);
    list->setObjectName(QString::fromStdString(GetString(StatsTabTitle(tab))).toLower());
    // Wide enough for the longest name, the routing-discards row's reason included.
    QVector<CReportModel::Column> columns = {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_PROPERTY), 300}};
    for (const std::string& title : StatsValueTitles(tab))
        columns.push_back({QString::fromStdString(title).remove(QLatin1Char('&')), 100, Qt::AlignRight});
    list->SetColumns(columns);
    list->EnablePersistence(QString::fromLatin1(SettingsNames::kStatistics),
                            QString::fromLatin1(kWidthKeys[int(tab)]), QString::fromLatin1(kOrderKeys[int(tab)]));
    AddList(list);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, tab](const QPoint& position) { ShowContextMenu(tab, position); });
    return list;
}

void CStatsPage::Fill(StatsTab tab) {
    CReportModel* model = m_lists[int(tab)]->Model();
    // Each entry is a row's column texts; an empty first text marks a heading row.
    const auto rows = StatsRowTexts(tab, m_engine->Rows(tab));
    // The rows stay where they are (a sorted list keeps its order); only a
    // changed row count (the ICMPv6 part coming or going) rebuilds the list.
    if (model->RowCount() != int(rows.size())) {
        model->Clear();
        for (size_t i = 0; i < rows.size(); ++i) {
            QStringList texts;
            for (const std::string& text : rows[i]) texts << QString::fromStdString(text);
            const int row = model->AppendRow(texts);
            // The row data keeps the row's index in `rows`, so an update still finds the right
            // texts after the user has sorted the list.
            model->SetRowData(row, int(i));
            // Sorting column 0 by the index restores the engine's order, whatever the text in that
            // column is.
            model->SetSortValue(row, 0, int(i));
            if (rows[i][0].empty()) model->SetRowBold(row, true);  // "ICMPv4", "ICMPv6"
        }
        return;
    }
    // The row count is the same as the last time, so only the value columns (2 onward) are
    // rewritten in place, and the selection and sort order survive.
    for (int row = 0; row < model->RowCount(); ++row) {
        const auto& texts = rows[size_t(model->RowData(row).toInt())];
        for (size_t column = 2; column < texts.size(); ++column)
            model->SetText(row, int(column), QString::fromStdString(texts[column]));
    }
}

void CStatsPage::OnRefresh() {
    // A failed read leaves the previous values in place.
    if (uint32_t error = m_engine->Refresh()) {
        Log("CStatsPage::OnRefresh", "  exception: %u", error);
        return;
    }
    for (StatsTab tab : kTabs) Fill(tab);
}

bool CStatsPage::IsAutoRefreshing() const { return m_timer->isActive(); }

void CStatsPage::SetAutoRefresh(bool on) {
    Settings().AutoRefresh.Set(on ? 1 : 0);
    if (on)
        m_timer->start(std::max(100, Settings().Interval.Get()));
    else
        m_timer->stop();
}

void CStatsPage::ShowContextMenu(StatsTab tab, const QPoint& position) {
    CExtReportCtrl* list = m_lists[int(tab)];
    QMenu menu(this);
    // The check mark is set from the timer's state when the menu opens, and the action flips that
    // state.
    QAction* autoRefresh = menu.addAction(Tr(IDS_CMD_AUTO_REFRESH), this, [this] { SetAutoRefresh(!IsAutoRefreshing()); });
    autoRefresh->setCheckable(true);
    autoRefresh->setChecked(IsAutoRefreshing());
    menu.addAction(Tr(IDS_CMD_REFRESH), this, &CPageBase::RequestRefresh);
    menu.addSeparator();
    for (StatsTab other : kTabs)
        menu.addAction(Tr(StatsTabTitle(other)), this, [this, other] { m_tabs->setCurrentIndex(int(other)); });
    menu.addSeparator();
    QVector<QPair<QString, int>> columns;
    const auto& modelColumns = list->Model()->Columns();
    // The number column (0) is left out of the copy choices; every other column is offered under
    // its title with its model index.
    for (int i = 1; i < modelColumns.size(); ++i) columns.push_back({modelColumns[i].title, i});
    AddCopyMenu(&menu, list, columns);
    menu.exec(list->viewport()->mapToGlobal(position));
}

void CStatsPage::OnSaveReport(const QString& path) {
    // One report with the four tabs, each under its title.
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_TOOL_STATISTICS));
    for (StatsTab tab : kTabs) {
        writer.AddHeading(GetString(StatsTabTitle(tab)), html);
        writer.AddList(CReportListSource(*m_lists[int(tab)]), html);
    }
    writer.Finish(html);
    WriteReportFile(writer, path);
}
