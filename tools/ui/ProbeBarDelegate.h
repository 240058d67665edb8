#pragma once
// Draws the time column of the ping and trace lists as a number and a bar:
// a box as wide as the scale's text (at least as wide as "0.000") plus 5
// pixels holds the cell's text,
// right-aligned; the rest of the cell holds a bar whose length is the cell's
// value over the scale (nothing while the scale is 0). Values and the scale
// are round trips in microseconds; a cell's text is read back as
// FormatRoundTrip writes it ("0.041", "1 234").
#include <QStyledItemDelegate>
#include <cstdint>

class CProbeBarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void SetScale(uint64_t microseconds) { m_scale = microseconds; }
    uint64_t Scale() const { return m_scale; }

    // The bar area and the bar's width inside a cell rectangle (after its
    // icon), for a value: what paint draws.
    struct Geometry {
        QRect numberBox;
        QRect barArea;
        int barWidth = 0;
    };
    Geometry Layout(const QRect& cell, const QFontMetrics& metrics, qint64 value) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    uint64_t m_scale = 0;
};
