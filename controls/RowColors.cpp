/*
 * Converts stored 0x00BBGGRR colours and Qt palette colours to CRgb, runs the contrast helpers on
 * them, and converts the results back. MonitoredRowStyle layers a row's colour sources in a fixed
 * order, then ReadableRow picks a text colour that reads on the result. Status tints are fitted
 * against the palette's Text, and graphics against its Base.
 */
#include "controls/RowColors.h"

#include "core/Contrast.h"

namespace {
CRgb ToRgb(const QColor& color) { return {uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())}; }
QColor ToQColor(CRgb color) { return QColor(color.red, color.green, color.blue); }
}  // namespace

QColor ColorFromRef(uint32_t colorRef) {
    // Red sits in the lowest byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

QColor StatusBack(const QPalette& palette, uint32_t colorRef) {
    return ToQColor(FitBackground(ToRgb(ColorFromRef(colorRef)), ToRgb(palette.color(QPalette::Text))));
}

CRowPaint ReadableRow(const QPalette& palette, std::optional<QColor> back, std::optional<QColor> text) {
    const CRgb shownBack = ToRgb(back.value_or(palette.color(QPalette::Base)));
    const CRgb shownText = ToRgb(text.value_or(palette.color(QPalette::Text)));
    // Measures the colours actually shown, so an absent back or text counts as the palette's Base
    // or Text. Only the text is ever replaced; the back stays as chosen.
    if (ContrastRatio(shownBack, shownText) < kTextContrast) text = ToQColor(ReadableTextOn(shownBack));
    return {back, text};
}

QColor GraphicColor(const QPalette& palette, const QColor& color) {
    return ToQColor(FitBackground(ToRgb(color), ToRgb(palette.color(QPalette::Base)), kGraphicContrast));
}

QColor TextColorOn(const QPalette& palette, const QColor& color, QPalette::ColorRole back) {
    return ToQColor(FitBackground(ToRgb(color), ToRgb(palette.color(back))));
}

CRowStyle MonitoredRowStyle(const QPalette& palette, const CRowColorSource& source) {
    std::optional<QColor> back;
    std::optional<QColor> text;
    if (source.newTint) back = StatusBack(palette, *source.newTint);
    // Later assignments win: a rule's back replaces the new tint, and the closed tint, applied
    // last, replaces both. Only tints pass through StatusBack; a rule's back is used as stored.
    if (source.ruleBack) back = ColorFromRef(*source.ruleBack);
    if (source.ruleText) text = ColorFromRef(*source.ruleText);
    if (source.closedTint) back = StatusBack(palette, *source.closedTint);
    const CRowPaint paint = ReadableRow(palette, back, text);
    CRowStyle style;
    style.back = paint.back;
    style.text = paint.text;
    style.bold = source.bold;
    return style;
}
