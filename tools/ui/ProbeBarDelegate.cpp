/*
 * Paints the round-trip column of a probe list. The current style first draws each cell's
 * background, selection and focus, with the text removed. Then the cell's text is drawn
 * right-aligned in a number box, and a bar is filled beside it. Layout computes the number box,
 * the bar area and the bar width from the cell, the font and the value. paint uses those same
 * numbers, so anything calling Layout sees what is drawn.
 */
#include "tools/ui/ProbeBarDelegate.h"

#include <QApplication>
#include <QPainter>

#include "controls/RowColors.h"
#include "tools/ProbeText.h"

namespace {
// GraphicColor receives this colour along with the cell's palette before the bar is filled.
const QColor kBarColor(224, 128, 128);

// The round trip a cell shows, in microseconds; 0 for an empty cell.
qint64 CellValue(const QString& text) { return qint64(ParseRoundTrip(text.toStdString())); }
}  // namespace

CProbeBarDelegate::Geometry CProbeBarDelegate::Layout(const QRect& cell, const QFontMetrics& metrics,
                                                      qint64 value) const {
    Geometry geometry;
    // Room for the scale's text and for a time with three decimals, which
    // any cell below 10 ms may show whatever the scale.
    const int numberWidth = std::max(metrics.horizontalAdvance(QString::fromStdString(FormatRoundTrip(m_scale))),
                                     metrics.horizontalAdvance(QStringLiteral("0.000"))) +
                            5;
    // The number box is capped at the cell's width. A narrow cell then leaves a bar area of zero
    // or negative width, and no bar is drawn.
    geometry.numberBox = QRect(cell.left(), cell.top(), std::min(numberWidth, cell.width()), cell.height());
    // The bar area is inset 1 pixel at each side and 5 at top and bottom. It starts 3 pixels past
    // the number box and stops 2 pixels short.
    QRect bar = cell.adjusted(1, 5, -1, -5);
    bar.setLeft(geometry.numberBox.right() + 1 + 3);
    bar.setRight(bar.right() - 2);
    geometry.barArea = bar;
    if (m_scale != 0 && bar.width() > 0 && value > 0)
        geometry.barWidth = int(qint64(bar.width()) * std::min<qint64>(value, qint64(m_scale)) / qint64(m_scale));
    return geometry;
}

void CProbeBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The text is cleared so the style draws no text of its own; the number is drawn below in the
    // number box.
    opt.text.clear();
    // Background, selection and focus as every cell has them.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QRect cell = option.rect;
    // The layout starts past the icon, plus 4 pixels.
    if (!opt.icon.isNull()) cell.setLeft(cell.left() + opt.decorationSize.width() + 4);
    const Geometry geometry = Layout(cell, option.fontMetrics, CellValue(text));
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, geometry.numberBox.width());
    painter->drawText(geometry.numberBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (geometry.barWidth > 0) {
        QRect bar = geometry.barArea;
        bar.setWidth(geometry.barWidth);
        painter->fillRect(bar, GraphicColor(option.palette, kBarColor));
    }
    // Unselected cells get a right-edge line in the Button colour.
    if (!selected) {
        painter->setPen(option.palette.color(QPalette::Button));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    }
    painter->restore();
}
