/*
 * Presents a QTreeView as a flat, multi-column list with whole-row extended selection. It starts
 * on its own CReportModel; after SetRecordModel, it works on a CRecordModel through a
 * CRecordProxy. Row and column calls go through model(), so they reach whichever model is shown,
 * while key calls need the proxy. The delegate paints each row on the model's background colour,
 * or else on alternating grid colours held by the list. After EnablePersistence, column widths and
 * order are read from CXmlSettings, and they are written back on destruction. Ctrl+C copies the
 * selected rows on key release.
 */
#include "controls/ExtReportCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/XmlSettings.h"
#include "controls/RecordProxy.h"

namespace {
// Draws the cell as the style does, on the row's background (its own colour
// or the grid's), then the thin separator line at the right edge of
// unselected cells.
class CReportDelegate : public QStyledItemDelegate {
public:
    explicit CReportDelegate(CExtReportCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // A brush already set from the model's background role is kept; only cells without one get
        // RowBackground's colour, which is invalid, and so unused, when grids are off.
        if (option->backgroundBrush.style() == Qt::NoBrush) {
            if (const QColor grid = m_list->RowBackground(index.row()); grid.isValid()) option->backgroundBrush = grid;
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        opt.textElideMode = Qt::ElideRight;
        QStyledItemDelegate::paint(painter, opt, index);
        // The separator is drawn in the palette's Button colour. Selected cells skip it so their
        // highlight runs unbroken across the row.
        if (!(option.state & QStyle::State_Selected)) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Button));
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->restore();
        }
    }

private:
    CExtReportCtrl* m_list;
};
}  // namespace

CExtReportCtrl::CExtReportCtrl(QWidget* parent) : QTreeView(parent), m_model(new CReportModel(this)) {
    setModel(m_model);
    setItemDelegate(new CReportDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIconSize(QSize(16, 16));
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    // No column is marked as sorted before sorting is switched on, so no header shows an indicator
    // at first.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSortingEnabled(true);

    // Keep the selection visible when the list does not have the focus.
    QPalette pal = palette();
    // Copying the active highlight colours into the inactive group keeps the selection looking the
    // same when the list loses focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // The row is the view's row, which is the proxy's row once a record model is set.
        emit rowActivated(index.row());
    });
}

CExtReportCtrl::~CExtReportCtrl() {
    // Only lists that called EnablePersistence write their layout.
    if (m_persistent) SaveColumns();
}

void CExtReportCtrl::SetRecordModel(CRecordModel* records) {
    // Columns set up before (a page base's, with their stored layout) carry over.
    const QVector<int> widths = ColumnWidths();
    const QVector<int> order = ColumnOrder();
    QVector<bool> hidden;
    for (int column = 0; column < ColumnCount(); ++column) hidden << isColumnHidden(column);
    // An empty record model takes over the columns already set on the list's own model.
    if (records->ColumnCount() == 0) records->SetColumns(m_model->Columns());
    m_records = records;
    m_proxy = new CRecordProxy(records, this);
    setModel(m_proxy);
    // Records owned by a widget that holds this list would be deleted before
    // the list (children go in the order they came), while the list's
    // destructor still reads its columns through the proxy: the list takes
    // them over, after the proxy, so they go last.
    const auto* owner = qobject_cast<const QWidget*>(records->parent());
    if (owner && owner->isAncestorOf(this)) records->setParent(this);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    // The layout is restored only when the column count is unchanged. For example, five columns
    // before and six after keeps the new model's defaults.
    if (ColumnCount() != widths.size()) return;
    for (int column = 0; column < ColumnCount(); ++column) {
        setColumnWidth(column, widths[column]);
        setColumnHidden(column, hidden[column]);
    }
    ApplyColumnOrder(order);
}

void CExtReportCtrl::SetColumns(const QVector<CListColumn>& columns) {
    if (m_records)
        m_records->SetColumns(columns);
    else
        m_model->SetColumns(columns);
    // A default width never cuts off the column's own title.
    const QFontMetrics metrics(header()->font());
    for (int i = 0; i < columns.size(); ++i) {
        // For example, a title 40 pixels wide with a width of 50 gets 56.
        const int titleWidth = metrics.horizontalAdvance(columns[i].title) + 16;
        setColumnWidth(i, std::max(columns[i].width, titleWidth));
    }
}

void CExtReportCtrl::SetGridColors(bool enabled, const QColor& color1, const QColor& color2) {
    // The list keeps its own copy of the colours because RowBackground reads them; the update
    // repaints the rows.
    m_model->SetGridColors(enabled, color1, color2);
    m_gridEnabled = enabled;
    m_gridColor1 = color1;
    m_gridColor2 = color2;
    viewport()->update();
}

int CExtReportCtrl::RowCount() const { return model()->rowCount(); }

int CExtReportCtrl::ColumnCount() const { return model()->columnCount(); }

QString CExtReportCtrl::ColumnTitle(int column) const {
    return model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString CExtReportCtrl::Text(int row, int column) const {
    return model()->index(row, column).data(Qt::DisplayRole).toString();
}

QStringList CExtReportCtrl::RowTexts(int row) const {
    QStringList texts;
    for (int column = 0; column < ColumnCount(); ++column) texts << Text(row, column);
    return texts;
}

QColor CExtReportCtrl::RowBackground(int row) const {
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid()) return {};
    if (const QVariant own = index.data(Qt::BackgroundRole); own.isValid()) return own.value<QColor>();
    if (!m_gridEnabled) return {};
    // Rows count by displayed position, so the colours alternate down the screen even after a sort
    // or filter. With the grid on and no own background, row 0 gets color1 and row 3 gets color2.
    return row % 2 == 0 ? m_gridColor1 : m_gridColor2;
}

std::optional<CRecordModel::Key> CExtReportCtrl::KeyOfRow(int row) const {
    // Without a record model this always gives no key.
    if (!m_proxy || row < 0 || row >= m_proxy->rowCount()) return std::nullopt;
    return m_proxy->KeyAt(row);
}

int CExtReportCtrl::RowOfKey(CRecordModel::Key key) const {
    return m_proxy ? m_proxy->RowOf(key) : -1;
}

std::optional<CRecordModel::Key> CExtReportCtrl::SelectedKey() const {
    // The current row counts as the mark only while it is also selected.
    const int row = SelectionMark();
    return row < 0 ? std::nullopt : KeyOfRow(row);
}

std::vector<CRecordModel::Key> CExtReportCtrl::SelectedKeys() const {
    std::vector<CRecordModel::Key> keys;
    for (int row : SelectedRows())
        if (auto key = KeyOfRow(row)) keys.push_back(*key);
    return keys;
}

void CExtReportCtrl::SetRowFilter(std::function<bool(const CRecordModel& model, int sourceRow)> filter) {
    if (!m_proxy) return;
    // Keys are taken before filtering because row numbers change. Rows the filter hides drop out
    // of the selection, and the mark comes back only if its row is still shown.
    const std::vector<CRecordModel::Key> selected = SelectedKeys();
    const std::optional<CRecordModel::Key> mark = SelectedKey();
    m_proxy->SetFilter(std::move(filter));
    SelectKeys(selected, mark);
}

void CExtReportCtrl::SelectKeys(const std::vector<CRecordModel::Key>& keys, std::optional<CRecordModel::Key> mark) {
    QItemSelection kept;
    for (CRecordModel::Key key : keys) {
        if (const int row = RowOfKey(key); row >= 0) {
            const QModelIndex index = model()->index(row, 0);
            kept.select(index, index);
        }
    }
    // ClearAndSelect replaces the whole selection, and an empty `kept` clears it. NoUpdate moves
    // the current row without touching the selection.
    selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (const int row = mark ? RowOfKey(*mark) : -1; row >= 0)
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

void CExtReportCtrl::EnablePersistence(const QString& group, const QString& widthKey, const QString& orderKey) {
    m_persistent = true;
    m_group = group.toStdString();
    m_widthKey = widthKey.toStdString();
    m_orderKey = orderKey.toStdString();
    const CXmlSettings& settings = CXmlSettings::GetInstance();

    QVector<int> current = ColumnWidths();
    std::vector<int> widths(current.begin(), current.end());
    // The vector starts as the current widths; whatever ReadColumnWidths leaves in it is applied
    // to the columns by position.
    settings.ReadColumnWidths(m_group, m_widthKey, widths);
    for (int i = 0; i < int(widths.size()); ++i) setColumnWidth(i, widths[i]);

    // An order is applied only when the settings return one for this column count.
    if (auto order = settings.ReadColumnOrder(m_group, m_orderKey, ColumnCount())) {
        ApplyColumnOrder(QVector<int>(order->begin(), order->end()));
    }
}

void CExtReportCtrl::SaveColumns() const {
    // With no group set, nothing is written.
    if (m_group.empty()) return;
    CXmlSettings& settings = CXmlSettings::GetInstance();
    const QVector<int> widths = ColumnWidths();
    const QVector<int> order = ColumnOrder();
    settings.WriteColumnWidths(m_group, m_widthKey, std::vector<int>(widths.begin(), widths.end()));
    settings.WriteColumnOrder(m_group, m_orderKey, std::vector<int>(order.begin(), order.end()));
}

QVector<int> CExtReportCtrl::ColumnWidths() const {
    QVector<int> widths;
    for (int i = 0; i < ColumnCount(); ++i) widths << columnWidth(i);
    return widths;
}

QVector<int> CExtReportCtrl::ColumnOrder() const {
    QVector<int> order;
    // Lists the logical column at each visual position. With three columns and column 2 dragged to
    // the front, this gives {2, 0, 1}.
    for (int position = 0; position < ColumnCount(); ++position) order << header()->logicalIndex(position);
    return order;
}

void CExtReportCtrl::ApplyColumnOrder(const QVector<int>& order) {
    // Each step moves the wanted column into its position; positions before it are already
    // settled. For {2, 0, 1}, column 2 moves from visual 2 to 0, and columns 0 and 1 are then
    // already at positions 1 and 2.
    for (int position = 0; position < order.size(); ++position) {
        const int from = header()->visualIndex(order[position]);
        if (from != position) header()->moveSection(from, position);
    }
}

int CExtReportCtrl::SelectionMark() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isRowSelected(current.row()) ? current.row() : -1;
}

void CExtReportCtrl::SetSelectionMark(int row) {
    if (row < 0 || row >= RowCount()) return;
    setCurrentIndex(model()->index(row, 0));
}

QVector<int> CExtReportCtrl::SelectedRows() const {
    QVector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
    // Sorting keeps copied text in list order, not in the order rows were clicked.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString CExtReportCtrl::CellText(int row, int column) const {
    // A column out of range, such as -1, gives the row's visible cells in logical order, not
    // displayed order, joined by ", ".
    if (column >= 0 && column < ColumnCount()) return Text(row, column);
    QStringList shown;
    for (int logical = 0; logical < ColumnCount(); ++logical)
        if (!isColumnHidden(logical)) shown << Text(row, logical);
    return shown.join(QStringLiteral(", "));
}

QString CExtReportCtrl::SelectedRowsText() const { return SelectedCellsText(-1); }

QString CExtReportCtrl::SelectedCellsText(int column) const {
    QStringList lines;
    for (int row : SelectedRows()) lines << CellText(row, column);
    // Lines are joined by CRLF, with none after the last line.
    return lines.join(QStringLiteral("\r\n"));
}

void CExtReportCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    const int current = currentIndex().row();
    // Cleared before the view moves the mark to a neighbouring row.
    if (currentIndex().isValid() && current >= start && current <= end) selectionModel()->clear();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void CExtReportCtrl::keyPressEvent(QKeyEvent* event) {
    // Copying happens when the key is released (all selected rows), not the
    // view's own copy of the current cell.
    if (event->matches(QKeySequence::Copy)) {
        // The Copy key press is swallowed so the base class does not copy the current cell;
        // keyReleaseEvent does the copying.
        event->accept();
        return;
    }
    // The keyboard's way to the context menu: Shift+F10 or the Menu key,
    // opened at the current row.
    if ((event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) ||
        (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier)) {
        event->accept();
        const QRect row = visualRect(currentIndex());
        // The point is in viewport coordinates; with no current row, the menu opens at the
        // viewport's top left.
        emit customContextMenuRequested(row.isValid() ? row.center() : viewport()->rect().topLeft());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CExtReportCtrl::keyReleaseEvent(QKeyEvent* event) {
    // Any modifiers that include Control match here, so Ctrl+Shift+C copies too.
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        // Even with nothing selected the clipboard is replaced (by an empty text).
        QApplication::clipboard()->setText(SelectedRowsText());
        event->accept();
        return;
    }
    QTreeView::keyReleaseEvent(event);
}

void CopyTextToClipboard(const QString& text) {
    // An empty text leaves the clipboard as it is, unlike Ctrl+C in keyReleaseEvent.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}
