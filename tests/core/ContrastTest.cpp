#include "core/Contrast.h"

#include <gtest/gtest.h>

namespace {
constexpr CRgb kBlack{0, 0, 0};
constexpr CRgb kWhite{255, 255, 255};

TEST(Contrast, RatiosOfKnownPairs) {
    EXPECT_NEAR(ContrastRatio(kBlack, kWhite), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(kWhite, kBlack), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio({119, 119, 119}, kWhite), 4.48, 0.01);  // the classic "just too light" grey
    EXPECT_NEAR(ContrastRatio({255, 0, 0}, kWhite), 4.0, 0.01);
    EXPECT_DOUBLE_EQ(ContrastRatio({10, 200, 30}, {10, 200, 30}), 1.0);
}

// Backgrounds a user or a palette may pick, with the text colour each gets:
// every pick must read at 4.5:1.
TEST(Contrast, ReadableTextOnEveryBackground) {
    const struct {
        CRgb back;
        CRgb expected;
    } cases[] = {
        {kWhite, kBlack},         {kBlack, kWhite},          {{224, 240, 224}, kBlack},  // the light "new" tint
        {{0, 0, 128}, kWhite},    {{255, 255, 0}, kBlack},   {{255, 0, 0}, kBlack},
        {{0, 128, 0}, kWhite},    {{128, 128, 128}, kBlack}, {{53, 53, 53}, kWhite},
    };
    for (const auto& c : cases) {
        const CRgb text = ReadableTextOn(c.back);
        EXPECT_EQ(text, c.expected) << int(c.back.red) << "," << int(c.back.green) << "," << int(c.back.blue);
        EXPECT_GE(ContrastRatio(text, c.back), kTextContrast);
    }
}

TEST(Contrast, FitBackgroundKeepsWhatReadsAndMovesWhatDoesNot) {
    // Already readable: unchanged.
    EXPECT_EQ(FitBackground({224, 240, 224}, kBlack), (CRgb{224, 240, 224}));
    const struct {
        CRgb back;
        CRgb text;
        bool darker;
    } cases[] = {
        {{224, 240, 224}, kWhite, true},            // light tint under a dark palette's white text
        {{248, 224, 224}, {238, 238, 236}, true},   // closed tint, off-white text
        {{40, 40, 60}, kBlack, false},              // a dark tint under black text
        {{200, 200, 200}, {180, 180, 180}, true},   // grey text: only the dark end reaches 4.5
        {kWhite, {150, 150, 150}, true},            // the back is lighter than the text
    };
    for (const auto& c : cases) {
        const CRgb fitted = FitBackground(c.back, c.text);
        EXPECT_GE(ContrastRatio(fitted, c.text), kTextContrast) << int(c.back.red);
        if (c.darker)
            EXPECT_LT(RelativeLuminance(fitted), RelativeLuminance(c.back));
        else
            EXPECT_GT(RelativeLuminance(fitted), RelativeLuminance(c.back));
    }
    // The hue survives: a green tint stays green.
    const CRgb green = FitBackground({224, 240, 224}, kWhite);
    EXPECT_GT(green.green, green.red);
    EXPECT_EQ(green.red, green.blue);
}

TEST(Contrast, UnreachableRatioGivesTheBestEnd) {
    // Mid grey text cannot reach 4.5 against anything lighter; black is the best there is.
    const CRgb text{118, 118, 118};
    const CRgb fitted = FitBackground({130, 130, 130}, text);
    EXPECT_GE(ContrastRatio(fitted, text), kTextContrast);
    EXPECT_EQ(FitBackground(kWhite, {128, 128, 128}, 21.0), kBlack);
}
}  // namespace
