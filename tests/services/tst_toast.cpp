#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"
#include "services/QVToast.h"
#include "support/Snapshot.h"
#include "support/Touch.h"

#include <QElapsedTimer>
#include <QtTest>

class ToastTest final : public QObject {
    Q_OBJECT
private slots:
    void noKeyWindowShowsNothing()
    {
        QCOMPARE(currentKeyWindow(), nullptr);
        showToast(QStringLiteral("lost"));
        QCOMPARE(currentOverlay(), nullptr);
    }

    void twoToastsInARowEachHideAfterOneSecond()
    {
        kit::View::setAnimationsEnabled(false);
        kit::Window window;
        auto* button = new kit::Button(kit::Rect{0, 0, 375, 812}, &window);
        int clicks = 0;
        button->addAction(kit::Button::TouchUpInside, [&](kit::Button*) { ++clicks; });
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(currentKeyWindow(), &window);

        QElapsedTimer clock;
        clock.start();
        showToast(QStringLiteral("第一条提示"));
        QPointer<kit::ProgressOverlay> first = currentOverlay();
        QVERIFY(first);
        showToast(QStringLiteral("A second toast that needs\nmore than one line"));
        QPointer<kit::ProgressOverlay> second = currentOverlay();
        const qint64 secondShown = clock.elapsed();
        QVERIFY(second && second != first);
        QVERIFY(first->isShowing() && second->isShowing());
        QCOMPARE(window.subviews().back(), second.data()); // the second over the first
        QCOMPARE(second->label()->numberOfLines(), 0);
        QCOMPARE(second->mode(), kit::ProgressOverlay::Mode::Text);
        saveSnapshot(&window, QStringLiteral("services_toast"));

        touch::tap(&window, {20, 20}); // the toast takes the touch
        QCOMPARE(clicks, 0);

        QTRY_VERIFY_WITH_TIMEOUT(!first, 3000);
        QVERIFY(clock.elapsed() >= 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!second, 3000);
        QVERIFY(clock.elapsed() - secondShown >= 1000);
        QVERIFY(clock.elapsed() < 2500);
        QCOMPARE(window.subviews(), std::vector<kit::View*>{button});
        touch::tap(&window, {20, 20});
        QCOMPARE(clicks, 1);
        kit::View::setAnimationsEnabled(true);
    }

    // Shown at once, hidden with the zoom animation: the overlay still leaves the window.
    void animatedBusyOverlayHidesAndRemovesItself()
    {
        kit::Window window;
        window.makeKeyAndVisible();
        auto* busy = kit::ProgressOverlay::showAddedTo(&window, false);
        busy->label()->setText(QStringLiteral("Loading"));
        setCurrentOverlay(busy);
        QPointer<kit::ProgressOverlay> watch = busy;
        QCOMPARE(currentOverlay(), busy);
        QTRY_VERIFY(watch->isVisible());
        saveSnapshot(&window, QStringLiteral("services_busy_overlay"));
        busy->hideAnimated(true);
        QTRY_VERIFY(!watch);
        QCOMPARE(currentOverlay(), nullptr);
    }
};

QTEST_MAIN(ToastTest)
#include "tst_toast.moc"
