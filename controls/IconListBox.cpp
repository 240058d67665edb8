#include "controls/IconListBox.h"

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
    setIconSize(QSize(24, 24));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setSpacing(1);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral(
        "QListWidget { background: palette(window); }"
        "QListWidget::item { padding: 6px 4px; border-radius: 4px; }"
        "QListWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
}

int CIconListBox::AddItem(const QIcon& icon, const QString& title, int pageIndex) {
    auto* item = new QListWidgetItem(icon, title, this);
    item->setData(Qt::UserRole, pageIndex);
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
