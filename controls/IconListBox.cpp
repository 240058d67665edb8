#include "controls/IconListBox.h"

#include <QScrollBar>

#include <algorithm>

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
    setIconSize(QSize(24, 24));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setSpacing(1);
    setFrameShape(QFrame::NoFrame);
    // The list is as wide as its longest title (see AddItem): a cut title or a
    // scroll bar under ten short names only gets in the way.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral(
        "QListWidget { background: palette(window); }"
        "QListWidget::item { padding: 6px 4px; border-radius: 4px; }"
        // A light selection keeps the coloured icons readable.
        "QListWidget::item:selected { background: #d3e3f6; color: black; border-left: 3px solid #2a6fb8; }"
        "QListWidget::item:hover:!selected { background: #e6eef8; }"));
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
