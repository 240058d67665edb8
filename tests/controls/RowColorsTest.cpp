// Row colours under a light and a forced dark palette: the status tints of
// the settings and a table of rule colours all read at 4.5:1; a light
// palette keeps the shipped tints as they are.
#include <QTest>

#include "controls/RowColors.h"
#include "core/Contrast.h"

namespace {
CRgb Rgb(const QColor& color) { return {uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())}; }
constexpr uint32_t Ref(int red, int green, int blue) { return uint32_t(red | green << 8 | blue << 16); }

QPalette Palette(const QColor& base, const QColor& text) {
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// The shipped new, closed and grid tints.
const uint32_t kStatusTints[] = {Ref(224, 240, 224), Ref(248, 224, 224), Ref(240, 235, 235), Ref(255, 255, 255)};
}  // namespace

class RowColorsTest : public QObject {
    Q_OBJECT

private slots:
    void everyRowReads_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << Palette(Qt::white, Qt::black);
        QTest::newRow("dark") << Palette(QColor(36, 36, 36), QColor(238, 238, 236));
        QTest::newRow("dark grey text") << Palette(QColor(30, 30, 30), QColor(170, 170, 170));
    }
    void everyRowReads() {
        QFETCH(QPalette, palette);
        for (uint32_t tint : kStatusTints) {
            const QColor back = StatusBack(palette, tint);
            const CRowPaint paint = ReadableRow(palette, back, std::nullopt);
            QCOMPARE(paint.text, std::nullopt);  // a fitted tint keeps the palette's text
            QVERIFY2(ContrastRatio(Rgb(back), Rgb(palette.color(QPalette::Text))) >= kTextContrast,
                     qPrintable(back.name()));
        }
        // A rule's colours as a user may pick them: back only, text only, both.
        const struct {
            std::optional<QColor> back;
            std::optional<QColor> text;
        } rules[] = {
            {QColor(255, 224, 192), std::nullopt}, {QColor(0, 0, 128), std::nullopt}, {QColor(255, 255, 0), std::nullopt},
            {std::nullopt, QColor(0, 0, 160)},      {std::nullopt, QColor(255, 255, 160)},
            {QColor(0, 0, 128), QColor(0, 0, 160)}, {QColor(255, 255, 255), QColor(255, 255, 0)},
            {QColor(0, 96, 0), QColor(255, 255, 255)},
        };
        for (const auto& rule : rules) {
            const CRowPaint paint = ReadableRow(palette, rule.back, rule.text);
            QCOMPARE(paint.back, rule.back);  // the user's back colour is drawn as chosen
            const QColor back = paint.back.value_or(palette.color(QPalette::Base));
            const QColor text = paint.text.value_or(palette.color(QPalette::Text));
            const double ratio = ContrastRatio(Rgb(back), Rgb(text));
            QVERIFY2(ratio >= kTextContrast, qPrintable(text.name() + " on " + back.name()));
            // A readable choice of the user stays.
            if (rule.text && ContrastRatio(Rgb(back), Rgb(*rule.text)) >= kTextContrast) QCOMPARE(paint.text, rule.text);
        }
    }

    void lightPaletteKeepsTheShippedTints() {
        const QPalette light = Palette(Qt::white, Qt::black);
        for (uint32_t tint : kStatusTints) QCOMPARE(StatusBack(light, tint), ColorFromRef(tint));
        QCOMPARE(ColorFromRef(Ref(1, 2, 3)), QColor(1, 2, 3));
    }

    // A rule's colours cover the new tint; the closed tint covers a rule's
    // background but not its text, so a closed row always looks closed.
    void monitoredRowsOrderTheirColours() {
        const QPalette light = Palette(Qt::white, Qt::black);
        const uint32_t fresh = Ref(224, 240, 224), closed = Ref(248, 224, 224);
        const uint32_t ruleBack = Ref(255, 224, 192), ruleText = Ref(0, 0, 160);
        const struct {
            CRowColorSource source;
            std::optional<QColor> back;
            std::optional<QColor> text;
        } cases[] = {
            {{}, std::nullopt, std::nullopt},
            {{fresh, {}, {}, {}}, ColorFromRef(fresh), std::nullopt},
            {{fresh, ruleBack, ruleText, {}}, ColorFromRef(ruleBack), ColorFromRef(ruleText)},
            {{{}, ruleBack, ruleText, closed}, ColorFromRef(closed), ColorFromRef(ruleText)},
            {{fresh, {}, {}, closed}, ColorFromRef(closed), std::nullopt},
        };
        for (const auto& test : cases) {
            const CRowStyle style = MonitoredRowStyle(light, test.source);
            QCOMPARE(style.back, test.back);
            QCOMPARE(style.text, test.text);
        }
        CRowColorSource bold;
        bold.bold = true;
        QVERIFY(MonitoredRowStyle(light, bold).bold);
    }

    void barsStandOutFromTheBase() {
        for (const QPalette& palette : {Palette(Qt::white, Qt::black), Palette(QColor(36, 36, 36), Qt::white)}) {
            const QColor bar = GraphicColor(palette, QColor(224, 128, 128));
            QVERIFY(ContrastRatio(Rgb(bar), Rgb(palette.color(QPalette::Base))) >= kGraphicContrast);
        }
    }
};

QTEST_MAIN(RowColorsTest)
#include "RowColorsTest.moc"
