#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include "country/CountryFlags.h"

class FlagIconTest : public QObject {
    Q_OBJECT

private slots:
    void knownCodesGiveTheBuiltInFlag() {
        const QIcon* germany = GetFlagIcon("DE");
        QVERIFY(germany && !germany->isNull());
        const QImage image = germany->pixmap(QSize(16, 11)).toImage();
        QCOMPARE(image.size(), QSize(16, 11));
        // Black, red and gold bands from top to bottom (the flags are shaded).
        QVERIFY(qGray(image.pixel(8, 2)) < 110);
        QVERIFY(qRed(image.pixel(8, 5)) > 200 && qGreen(image.pixel(8, 5)) < 100);
        QVERIFY(qRed(image.pixel(8, 8)) > 200 && qGreen(image.pixel(8, 8)) > 180);
    }

    // Every row may show the handle at once: it is one icon per code.
    void repeatedCallsShareOneIcon() {
        const QIcon* first = GetFlagIcon("US");
        QVERIFY(first);
        for (int row = 0; row < 1000; ++row) QCOMPARE(GetFlagIcon("US"), first);
        QCOMPARE(GetFlagIcon("us"), first);
        QVERIFY(GetFlagIcon("FR") != first);
    }

    void emptyUnknownAndMalformedCodesGiveNoIcon() {
        for (const char* code : {"", "ZZ", "XK", "U", "USA", "../us", "u1", "\xc3\xa9s"}) QVERIFY2(!GetFlagIcon(code), code);
        QVERIFY(!GetFlagIcon(nullptr));
    }
};

QTEST_MAIN(FlagIconTest)
#include "FlagIconTest.moc"
