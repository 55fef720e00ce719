/*
 * Checks that statusBarHeight and bottomSafeAreaInset depend on the current ScreenProfile's
 * hasWindowScene: 44 and 34 with a window scene, 0 and 0 without. Each row installs a default
 * profile with only that flag changed.
 */
#include "kit/core/ScreenProfile.h"
#include "services/QVLayout.h"

#include <QtTest>

class LayoutTest final : public QObject {
    Q_OBJECT
private slots:
    void insetsComeFromTheWindowScene_data()
    {
        QTest::addColumn<bool>("scene");
        QTest::addColumn<double>("status");
        QTest::addColumn<double>("bottom");
        QTest::newRow("window scene") << true << 44.0 << 34.0;
        QTest::newRow("no window scene") << false << 0.0 << 0.0;
    }
    void insetsComeFromTheWindowScene()
    {
        QFETCH(bool, scene);
        QFETCH(double, status);
        QFETCH(double, bottom);
        kit::ScreenProfile profile;
        profile.hasWindowScene = scene;
        kit::ScreenProfile::setCurrent(profile);
        QCOMPARE(statusBarHeight(), status);
        QCOMPARE(bottomSafeAreaInset(), bottom);
    }
};

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
