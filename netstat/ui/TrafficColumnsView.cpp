/*
 * Manages the traffic columns that start at firstColumn in the list. Their visibility is a bit
 * mask, m_shown, with one checkable menu action per column; the menu opens from the list header's
 * context menu. SetShown stores the mask in the settings and applies it to column visibility,
 * widths, action checks and the table's traffic-wanted flag. When traffic goes from no columns to
 * some, SetShown asks for a refresh; otherwise it refills the existing rows. FillRow writes each
 * column's text and raw numeric value.
 */
#include "netstat/ui/TrafficColumnsView.h"

#include <QHeaderView>
#include <QMenu>

#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/TrafficColumns.h"

namespace {
// A hidden column is stored with no width; shown again it gets its default.
constexpr int kNarrowest = 20;
}  // namespace

CTrafficColumnsView::CTrafficColumnsView(CExtReportCtrl& list, CQuillConnectTable& table, int firstColumn,
                                         RecordOfKey recordOfKey, QObject* parent)
    : QObject(parent), m_list(list), m_table(table), m_firstColumn(firstColumn), m_recordOfKey(std::move(recordOfKey)) {
    m_menu = new QMenu(Tr(IDS_MENU_TRAFFIC_COLUMNS), &list);
    m_menu->setObjectName(QStringLiteral("trafficColumns"));
    for (int column = 0; column < kTrafficColumnCount; ++column) {
        QAction* action = m_menu->addAction(TrPlain(kTrafficColumns[column].title));
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this, column](bool on) {
            const uint32_t bit = TrafficColumnBit(column);
            // Acts only on a real change. SetShown itself updates the actions under a signal
            // blocker.
            if (on != bool(m_shown & bit)) SetShown(on ? m_shown | bit : m_shown & ~bit);
        });
        m_actions.push_back(action);
    }
    m_list.header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list.header(), &QWidget::customContextMenuRequested, this, &CTrafficColumnsView::ShowHeaderMenu);
    // Bits in the stored setting that name no known column are dropped.
    SetShown(static_cast<uint32_t>(AppSettings().NetStat.TrafficColumns.Get()) & kAllTrafficColumns);
}

QVector<CListColumn> CTrafficColumnsView::Columns() {
    QVector<CListColumn> columns;
    for (const TrafficColumnDef& column : kTrafficColumns)
        columns.push_back({TrPlain(column.title), column.width, Qt::AlignRight});
    return columns;
}

void CTrafficColumnsView::SetShown(uint32_t shown) {
    // Records whether any column was shown before; the table gathers traffic only while some
    // column is.
    const bool wasReading = m_shown != 0;
    m_shown = shown & kAllTrafficColumns;
    AppSettings().NetStat.TrafficColumns.Set(static_cast<int>(m_shown));
    for (int column = 0; column < kTrafficColumnCount; ++column) {
        const bool on = m_shown & TrafficColumnBit(column);
        const int index = m_firstColumn + column;
        m_list.setColumnHidden(index, !on);
        // A hidden column is stored with a width below 20, so when shown it gets its default width
        // back; a stored width of 0 becomes kTrafficColumns[column].width.
        if (on && m_list.columnWidth(index) < kNarrowest) m_list.setColumnWidth(index, kTrafficColumns[column].width);
        // Blocking the action keeps setChecked from re-entering the toggled lambda.
        QSignalBlocker quiet(m_actions[column]);
        m_actions[column]->setChecked(on);
    }
    m_table.SetTrafficWanted(m_shown != 0);
    // When the first column is turned on, the table was not gathering traffic, so the records hold
    // nothing to fill yet and a refresh is requested instead.
    if (m_shown && !wasReading)
        emit refreshWanted();
    else
        FillAll();
}

void CTrafficColumnsView::FillRow(CRecordRow& row, const CConnection& record) const {
    // With no traffic column shown, rows are left as they are.
    if (!m_shown) return;
    const int needed = m_firstColumn + kTrafficColumnCount;
    // Rows built with fewer columns are grown so the traffic indices exist.
    if (row.texts.size() < needed) row.texts.resize(needed);
    if (row.raw.size() < needed) row.raw.resize(needed);
    for (int column = 0; column < kTrafficColumnCount; ++column) {
        row.texts[m_firstColumn + column] = QString::fromStdString(TrafficText(record.traffic, column));
        row.raw[m_firstColumn + column] = QVariant::fromValue<qulonglong>(TrafficValue(record.traffic, column));
    }
}

void CTrafficColumnsView::FillAll() {
    // Nothing happens while the list has no record model.
    if (!m_shown || !m_list.Records()) return;
    m_list.Records()->UpdateAll([this](CRecordModel::Key key, CRecordRow& row) {
        // Keys with no matching connection are skipped.
        if (const CConnection* record = m_recordOfKey(key)) FillRow(row, *record);
    });
}

void CTrafficColumnsView::ShowHeaderMenu(const QPoint& position) {
    m_menu->exec(m_list.header()->mapToGlobal(position));
}
