/*
 * Tests ScreenProfile::fromText, which reads text of the form width x height, optionally followed
 * by a status bar height and a bottom inset. Any missing part takes its default, and text that
 * does not parse or is out of range falls back to 375x812:44:34. Rows marked reported expect
 * exactly one warning naming TALQO_SCREEN and the default; every other row fails on any warning.
 */
#include "kit/core/ScreenProfile.h"

#include <QtTest>

using kit::ScreenProfile;

class ScreenProfileTest final : public QObject {
    Q_OBJECT
private slots:
    // A screen that is not finite numbers in range is reported in one line and the default used.
    void onlySaneScreensAreTaken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // width x height : status bar : bottom inset
        QTest::addColumn<bool>("reported");
        // Empty text gives the default without a warning.
        QTest::newRow("unset") << "" << "375x812:44:34" << false;
        QTest::newRow("size only") << "414x896" << "414x896:44:34" << false;
        QTest::newRow("size and status bar") << "414x896:20" << "414x896:20:34" << false;
        // Surrounding spaces are trimmed, and a zero inset is kept.
        QTest::newRow("all four") << " 390x844:47:0 " << "390x844:47:0" << false;
        QTest::newRow("not a number") << "wide" << "375x812:44:34" << true;
        QTest::newRow("NaN") << "nanxnan" << "375x812:44:34" << true;
        QTest::newRow("infinite") << "infx812" << "375x812:44:34" << true;
        QTest::newRow("far too big") << "20000x20000" << "375x812:44:34" << true;
        QTest::newRow("too small") << "10x10" << "375x812:44:34" << true;
        QTest::newRow("negative") << "-375x812" << "375x812:44:34" << true;
        // A status bar of 900 is taller than the 812-point screen, so the whole profile falls
        // back.
        QTest::newRow("status bar taller than the screen") << "375x812:900:34" << "375x812:44:34" << true;
        QTest::newRow("inset taller than the screen") << "375x812:44:900" << "375x812:44:34" << true;
        QTest::newRow("NaN inset") << "375x812:44:nan" << "375x812:44:34" << true;
        QTest::newRow("a part too many") << "375x812:44:34:1" << "375x812:44:34" << true;
    }
    void onlySaneScreensAreTaken()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, reported);
        if (reported)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^TALQO_SCREEN=.* using 375x812:44:34$"));
        else
            QTest::failOnWarning(QRegularExpression(".*"));
        const ScreenProfile p = ScreenProfile::fromText(text);
        // The result is printed in the same width x height : status bar : inset pattern as the
        // expected column.
        QCOMPARE(QStringLiteral("%1x%2:%3:%4").arg(p.width).arg(p.height).arg(p.statusBarHeight).arg(p.bottomInset),
                 expected);
    }
};

QTEST_GUILESS_MAIN(ScreenProfileTest)
#include "tst_screenprofile.moc"
