#pragma once
// The one place where a list row's colours are chosen. Status tints (new,
// closed, failed rows, the grid) come from the settings with a light palette
// in mind; here they are fitted to the palette in use, and a rule's own
// colours get a text colour that reads on them.
#include <QColor>
#include <QPalette>

#include "controls/RecordModel.h"
#include <cstdint>
#include <optional>

// What a row is drawn in; an empty colour leaves the palette's own.
struct CRowPaint {
    std::optional<QColor> back;
    std::optional<QColor> text;
};

// A colour stored as 0x00BBGGRR.
QColor ColorFromRef(uint32_t colorRef);
// A stored tint with its lightness moved just enough for the palette's text
// to read on it (4.5:1): a light tint turns dark under a dark palette.
QColor StatusBack(const QPalette& palette, uint32_t colorRef);
// A row's final colours: `back` (a status tint or a rule's colour) kept as
// chosen; `text` (a rule's colour, or else the palette's text) kept when it
// reads on the row at 4.5:1, else replaced by black or white.
CRowPaint ReadableRow(const QPalette& palette, std::optional<QColor> back, std::optional<QColor> text);
// A bar or mark drawn on the list's base beside text: its lightness moved
// until it stands out from the base at 3:1.
QColor GraphicColor(const QPalette& palette, const QColor& color);
// A text colour (a warning's red) moved until it reads on the palette's
// `back` role at 4.5:1.
QColor TextColorOn(const QPalette& palette, const QColor& color, QPalette::ColorRole back = QPalette::Window);

// What a monitored row's colours come from: the status tints of the settings
// (0x00BBGGRR) for a row still new or already closed, and the colours of a
// rule that matched it. A rule's colours cover the new tint; the closed tint
// covers a rule's background, so a closed row always looks closed.
struct CRowColorSource {
    std::optional<uint32_t> newTint;
    std::optional<uint32_t> ruleBack;
    std::optional<uint32_t> ruleText;
    std::optional<uint32_t> closedTint;
    bool bold = false;
};
// The row's style, fitted to the palette as ReadableRow does.
CRowStyle MonitoredRowStyle(const QPalette& palette, const CRowColorSource& source);
