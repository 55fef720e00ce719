/*
 * Table-driven checks of initWithColor's hex parsing, plus two named colours. Each expected
 * channel is an integer over a divisor: 15 for three- and four-digit forms, 255 for six and eight
 * digits. Rows expecting black use zeros over 1. Alpha must come out 1 in every row.
 */
#include "services/QVColor.h"

#include <QtTest>

class ColourTest final : public QObject {
    Q_OBJECT
private slots:
    void initWithColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("divisor");
        QTest::newRow("short white") << "#FFF" << 15 << 15 << 15 << 15;
        QTest::newRow("short with alpha") << "#F00F" << 15 << 0 << 0 << 15;
        QTest::newRow("lower case") << "#1d2636" << 29 << 38 << 54 << 255;
        QTest::newRow("no hash") << "1D2636" << 29 << 38 << 54 << 255;
        // The last pair is alpha, and it is dropped.
        QTest::newRow("alpha ignored") << "#80808080" << 128 << 128 << 128 << 255;
        // The scan keeps 1 and 2 before G. Read as 0x12 in the short form, that splits into red 0,
        // green 1 and blue 2.
        QTest::newRow("scan stops early") << "#12G" << 0 << 1 << 2 << 15;
        QTest::newRow("five digits") << "#12345" << 0 << 0 << 0 << 1;
        QTest::newRow("seven characters") << "#1234567" << 0 << 0 << 0 << 1;
        QTest::newRow("not hex") << "#GGG" << 0 << 0 << 0 << 1;
        QTest::newRow("double hash") << "##123" << 0 << 0 << 0 << 1;
        QTest::newRow("empty") << "" << 0 << 0 << 0 << 1;
    }
    void initWithColor()
    {
        QFETCH(QString, text);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, divisor);
        const QColor colour = ::initWithColor(text);
        QVERIFY(qAbs(colour.redF() - double(red) / divisor) < 1e-4);
        QVERIFY(qAbs(colour.greenF() - double(green) / divisor) < 1e-4);
        QVERIFY(qAbs(colour.blueF() - double(blue) / divisor) < 1e-4);
        QCOMPARE(colour.alphaF(), 1.0f);
    }

    void namedColours()
    {
        QCOMPARE(darkBackgroundColor().name(), QStringLiteral("#1d2636"));
        QCOMPARE(paleTextColor().name(), QStringLiteral("#fcecf1"));
    }
};

QTEST_GUILESS_MAIN(ColourTest)
#include "tst_colour.moc"
