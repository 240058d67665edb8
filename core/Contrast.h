#pragma once
// Contrast of two colours as WCAG 2 measures it, and the small changes that
// make a text readable on a background: shared by every list that draws its
// own row colours, so a dark desktop palette gets readable rows too.
#include <cstdint>

struct CRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const CRgb&) const = default;
};

// WCAG 2 asks 4.5:1 for normal text, 3:1 for graphics beside text.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kGraphicContrast = 3.0;

// Relative luminance, 0 (black) to 1 (white).
double RelativeLuminance(CRgb color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(CRgb first, CRgb second);
// Black or white, whichever reads better on `back`.
CRgb ReadableTextOn(CRgb back);
// `back` itself when `text` reads on it at `minimum`; else `back` moved
// towards black or white (whichever can reach the ratio against `text`) just
// as far as needed, so its hue stays recognisable.
CRgb FitBackground(CRgb back, CRgb text, double minimum = kTextContrast);
