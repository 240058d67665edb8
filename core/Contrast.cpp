#include "core/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {
double Linear(uint8_t channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

uint8_t MixChannel(uint8_t from, uint8_t to, double share) {
    return uint8_t(std::lround(from + (double(to) - from) * share));
}

CRgb Mix(CRgb from, CRgb to, double share) {
    return {MixChannel(from.red, to.red, share), MixChannel(from.green, to.green, share),
            MixChannel(from.blue, to.blue, share)};
}

constexpr CRgb kBlack{0, 0, 0};
constexpr CRgb kWhite{255, 255, 255};
}  // namespace

double RelativeLuminance(CRgb color) {
    return 0.2126 * Linear(color.red) + 0.7152 * Linear(color.green) + 0.0722 * Linear(color.blue);
}

double ContrastRatio(CRgb first, CRgb second) {
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

CRgb ReadableTextOn(CRgb back) {
    return ContrastRatio(back, kBlack) >= ContrastRatio(back, kWhite) ? kBlack : kWhite;
}

CRgb FitBackground(CRgb back, CRgb text, double minimum) {
    if (ContrastRatio(back, text) >= minimum) return back;
    // Away from the text's lightness: the end that contrasts more with it.
    const CRgb end = ContrastRatio(text, kBlack) >= ContrastRatio(text, kWhite) ? kBlack : kWhite;
    if (ContrastRatio(end, text) < minimum) return end;
    // The ratio grows steadily along the way, so halving finds the least step.
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 16; ++step) {
        const double middle = (low + high) / 2;
        (ContrastRatio(Mix(back, end, middle), text) >= minimum ? high : low) = middle;
    }
    // Rounding to whole channels may land just short: step on until it reads.
    CRgb fitted = Mix(back, end, high);
    for (double share = high; ContrastRatio(fitted, text) < minimum && share < 1.0;) {
        share = std::min(1.0, share + 1.0 / 255);
        fitted = Mix(back, end, share);
    }
    return fitted;
}
