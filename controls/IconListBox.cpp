#include "controls/IconListBox.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

#include "controls/RowColors.h"

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
    setIconSize(QSize(24, 24));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setSpacing(1);
    setFrameShape(QFrame::NoFrame);
    // The list is as wide as its longest title (see AddItem): a cut title or a
    // scroll bar under ten short names only gets in the way.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ApplyColors();
}

void CIconListBox::ApplyColors() {
    // A soft selection keeps the coloured icons readable; its tints are
    // fitted to the palette so that its text reads on them, light or dark.
    const QPalette& colors = palette();
    const QString text = colors.color(QPalette::Text).name();
    const QString style = QStringLiteral(
        "QListWidget { background: palette(window); }"
        "QListWidget::item { padding: 6px 4px; border-radius: 4px; }"
        "QListWidget::item:selected { background: %1; color: %2; border-left: 3px solid %3; }"
        "QListWidget::item:hover:!selected { background: %4; color: %2; }");
    const QString sheet = style.arg(StatusBack(colors, 0xF6E3D3).name(), text,
                                    GraphicColor(colors, QColor(0x2a, 0x6f, 0xb8)).name(),
                                    StatusBack(colors, 0xF8EEE6).name());
    if (sheet != styleSheet()) setStyleSheet(sheet);
}

void CIconListBox::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) ApplyColors();
}

int CIconListBox::AddItem(const QIcon& icon, const QString& title, int pageIndex) {
    auto* item = new QListWidgetItem(icon, title, this);
    item->setData(Qt::UserRole, pageIndex);
    // Room for the selection's left border and the vertical scroll bar of a short window.
    const int width = sizeHintForColumn(0) + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 8;
    setMinimumWidth(std::max(minimumWidth(), width));
    return row(item);
}

int CIconListBox::PageIndex(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toInt() : -1;
}

int CIconListBox::RowOfPage(int pageIndex) const {
    for (int row = 0; row < count(); ++row) {
        if (PageIndex(row) == pageIndex) return row;
    }
    return -1;
}

QSize CIconListBox::sizeHint() const {
    return QSize(160, QListWidget::sizeHint().height());
}

void CIconListBox::focusInEvent(QFocusEvent* event) {
    if (currentRow() >= 0) {
        QListWidget::focusInEvent(event);
        return;
    }
    const QSignalBlocker blocker(this);
    QListWidget::focusInEvent(event);
    selectionModel()->clear();
    setCurrentIndex(QModelIndex());
}
