// Element names and the text encodings of settings values.
#include <gtest/gtest.h>

#include "app/XmlSettings.h"

using namespace SettingsCodec;

// Spaces and backslashes are removed. Letters keep their case, and dots and digits stay, so
// "NetStat\\Module" becomes "NetStatModule" and "Recent.3" is unchanged.
TEST(SettingsCodec, ElementNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Grid Color 1", "GridColor1"},     {"Convert Port", "ConvertPort"},
        {"Enable DNS", "EnableDNS"},         {"Wave File", "WaveFile"},
        {"Columns width", "ColumnsWidth"},   {"Adp order", "AdpOrder"},
        {"Dialog Positions", "DialogPositions"}, {"NetStat\\Module", "NetStatModule"},
        {"Log.Enabled", "Log.Enabled"},     {"Recent.3", "Recent.3"},
        {"Adp IP Columns width", "AdpIPColumnsWidth"}, {"clrNew", "clrNew"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(MakeElementName(text), name) << text;
}

// An optional sign and the leading digits are read, stopping at the first other character. Text
// without digits gives 0. Values outside int are clamped, so "99999999999" gives 2147483647 and
// its negative gives INT_MIN.
TEST(SettingsCodec, IntegersReadTheLeadingNumber) {
    const std::pair<const char*, int> cases[] = {
        {"42", 42}, {"-7", -7}, {"+5", 5}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseInt(text), value) << text;
    EXPECT_EQ(FormatInt(-12), "-12");
}

// Fields are read as red, green and blue in order. Missing fields are 0, non-numeric fields read
// as 0, and fields after the third are ignored.
TEST(SettingsCodec, Colors) {
    EXPECT_EQ(FormatColor(MakeRgb(224, 240, 224)), "224,240,224");
    EXPECT_EQ(ParseColor("224,240,224"), MakeRgb(224, 240, 224));
    EXPECT_EQ(ParseColor("255"), MakeRgb(255, 0, 0));
    EXPECT_EQ(ParseColor("1,2"), MakeRgb(1, 2, 0));
    EXPECT_EQ(ParseColor("x,y,z"), MakeRgb(0, 0, 0));
    EXPECT_EQ(ParseColor("10,20,30,40"), MakeRgb(10, 20, 30));
}

// Six decimals are always written. Parsing skips leading whitespace, accepts a sign and an
// exponent, and gives 0 for garbage. 33.125 is exact in binary and fits in six decimals, so it
// survives the round trip exactly.
TEST(SettingsCodec, Reals) {
    EXPECT_EQ(FormatReal(50.0), "50.000000");
    EXPECT_EQ(FormatReal(-0.25), "-0.250000");
    EXPECT_DOUBLE_EQ(ParseReal("50.000000"), 50.0);
    EXPECT_DOUBLE_EQ(ParseReal(" 12.5"), 12.5);
    EXPECT_DOUBLE_EQ(ParseReal("+1e2"), 100.0);
    EXPECT_DOUBLE_EQ(ParseReal("abc"), 0.0);
    EXPECT_DOUBLE_EQ(ParseReal(FormatReal(33.125)), 33.125);
}

TEST(SettingsCodec, UnsignedAsHexBytesLowFirst) {
    // The bytes are written least significant first: 1350000000 is 0x50775D80, giving "80 5d 77
    // 50".
    EXPECT_EQ(FormatUInt32(1350000000u), "80 5d 77 50");
    EXPECT_EQ(FormatUInt32(0), "00 00 00 00");
    EXPECT_EQ(ParseUInt32("80 5d 77 50"), 1350000000u);
    EXPECT_EQ(ParseUInt32("ff ff ff ff"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseUInt32("80 5d 77 50 11"), 1350000000u);  // extra bytes ignored
    // Fewer than four bytes yields nullopt rather than a partial value.
    EXPECT_EQ(ParseUInt32("80 5d 77"), std::nullopt);
    EXPECT_EQ(ParseUInt32(""), std::nullopt);
    EXPECT_EQ(FormatBytes({0x01, 0xab}), "01 ab");
    // Runs of spaces between bytes are accepted.
    EXPECT_EQ(ParseBytes("01  ab"), (std::vector<uint8_t>{0x01, 0xab}));
}

TEST(SettingsCodec, WindowPlacementNeedsAllSixNumbers) {
    const CWindowPlacement placement{10, 20, 810, 620, 1, 2};
    EXPECT_EQ(FormatPlacement(placement), "10,20,810,620,1,2");
    EXPECT_EQ(ParsePlacement("10,20,810,620,1,2"), placement);
    EXPECT_EQ(ParsePlacement("-5,0,100,100,3,0"), (CWindowPlacement{-5, 0, 100, 100, 3, 0}));
    // Exactly six integers are needed. A trailing comma leaves an empty sixth field, which is
    // rejected, while negative values are accepted.
    for (const char* bad : {"", "10,20,810,620,1", "10,20,810,620,1,", "10,20,x,620,1,2"})
        EXPECT_EQ(ParsePlacement(bad), std::nullopt) << bad;
}

TEST(SettingsCodec, ColumnWidthsOverlayOnlyNonZeroFields) {
    // Each width is followed by a comma, including the last one.
    EXPECT_EQ(FormatColumns({100, 50, 0}), "100,50,0,");
    std::vector<int> widths{1, 2, 3, 4, 5, 6};
    // Only "100" replaces a value. Zero, empty, non-numeric and negative fields leave the existing
    // widths as they are.
    ApplyColumnWidths("100,0,,abc,-3,", widths);
    EXPECT_EQ(widths, (std::vector<int>{100, 2, 3, 4, 5, 6}));
    ApplyColumnWidths("7,8,9,10,11,12,13,14", widths);  // extra fields ignored
    EXPECT_EQ(widths, (std::vector<int>{7, 8, 9, 10, 11, 12}));
}

TEST(SettingsCodec, ColumnOrder) {
    EXPECT_EQ(ParseColumnOrder("2,0,1,", 3), (std::vector<int>{2, 0, 1}));
    // Positions past the last field keep their own index, so "1,0," with a count of 3 gives {1, 0,
    // 2}.
    EXPECT_EQ(ParseColumnOrder("1,0,", 3), (std::vector<int>{1, 0, 2}));  // missing field i means i
    EXPECT_EQ(ParseColumnOrder("", 3), std::nullopt);
    // Damaged orders would name a column twice or one that does not exist.
    for (const char* bad : {"0,0,1,", "2,0,", "0,1,7,", "-1,0,1,"})
        EXPECT_EQ(ParseColumnOrder(bad, 3), std::nullopt) << bad;
}
