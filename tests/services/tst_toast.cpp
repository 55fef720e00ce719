#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"
#include "services/QVLocalization.h"
#include "services/QVToast.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"

#include <QElapsedTimer>
#include <QVariantAnimation>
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

    // A toast shows its whole text at its laid-out size from the first frame it is seen in until
    // it fades, whatever the language: checked on the longest toast text of each string table,
    // with the animations on, while it zooms in, once it rests, and while it fades.
    void toastHoldsItsWholeTextThroughout_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("zh-Hans") << "zh-Hans";
        QTest::newRow("zh-Hant") << "zh-Hant";
    }
    void toastHoldsItsWholeTextThroughout()
    {
        QFETCH(QString, language);
        const auto home = TempHome::withLanguage(language);
        kit::View::setAnimationsEnabled(true);
        kit::Window window;
        (new kit::View(kit::Rect{0, 0, 375, 812}, &window))->setBackgroundColor(QColor(0x1D, 0x26, 0x36));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString text = longestToastText(&window);
        showToast(text);
        QPointer<kit::ProgressOverlay> toast = currentOverlay();
        QVERIFY(toast);
        kit::Label* label = toast->label();
        kit::View* box = label->superview();
        QCOMPARE(label->text(), text);

        // Zooming in: the box is drawn as one picture, scaled, over its laid-out frame.
        QTRY_VERIFY(zoomUnderWay(toast));
        QVERIFY(box->isVisible() && box->graphicsEffect());
        verifyHoldsText(box, label, "zooming in");
        if (QTest::currentTestFailed())
            return;

        QTRY_VERIFY_WITH_TIMEOUT(!box->graphicsEffect(), 900); // at rest
        QVERIFY(toast->isShowing());
        verifyHoldsText(box, label, "at rest");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(box->frame().width < 375);
        saveSnapshot(&window, QStringLiteral("services_toast_longest_") + language);
        verifyTextIsDrawn(&window, label);

        QTRY_VERIFY_WITH_TIMEOUT(toast && !toast->isShowing() && zoomUnderWay(toast), 2000); // fading
        verifyHoldsText(box, label, "fading");
        QTRY_VERIFY_WITH_TIMEOUT(!toast, 2000);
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

private:
    // Whether the overlay's show or hide animation has run for a while and not ended (wherever
    // the animation lives: with the overlay or with the application).
    static bool zoomUnderWay(kit::ProgressOverlay* overlay)
    {
        if (!overlay)
            return false;
        QList<QVariantAnimation*> animations = overlay->findChildren<QVariantAnimation*>();
        animations += QCoreApplication::instance()->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly);
        return std::any_of(animations.begin(), animations.end(), [](const QVariantAnimation* a) {
            return a->state() == QAbstractAnimation::Running && a->currentTime() > 0;
        });
    }

    // The widest of the texts the screens show as toasts, in the current interface language.
    static QString longestToastText(kit::Window* window)
    {
        static const char* const keys[] = {
            "chatNetLost", "mavroSendEmptyMsg", "chatLanguageCopied", "chatVoiceUnavailable",
            "mineFeedbackPlace", "mineFeedbackSubmitSuccess", "chatUserFeedbackFailed",
            "chatUserClearCacheSuccess", "chatLanguagesDes", "chatLanguagesEnDes",
            "haveCanceledCommonlyUsed", "haveConfigurationCommonlyUsed", "inputContentPlease",
            "inputRecipientPlease", "inputSubjectPlease", "inputWritingTitlePlease"};
        kit::ProgressOverlay probe(window);
        probe.setMode(kit::ProgressOverlay::Mode::Text);
        QString longest;
        double widest = 0;
        for (const char* key : keys) {
            const QString text = localizedString(QString::fromLatin1(key));
            probe.label()->setText(text);
            const double width = probe.label()->sizeThatFits({10000, 0}).width;
            if (width > widest) {
                widest = width;
                longest = text;
            }
        }
        probe.removeFromSuperview();
        return longest;
    }

    // The label is as large as its text needs and the box, as the widget draws it, holds the label.
    static void verifyHoldsText(kit::View* box, kit::Label* label, const char* moment)
    {
        const kit::Rect frame = label->frame();
        const kit::Size needed = label->sizeThatFits({frame.width, 0});
        QVERIFY2(needed.width <= frame.width + 0.5 && needed.height <= frame.height + 0.5, moment);
        QVERIFY2(QRect(QPoint(), box->size()).contains(label->geometry()), moment);
        QVERIFY2(box->size() == box->frame().toPixels().size(), moment);
    }

    // In the picture: the box's light ground on both sides of the text and dark text at its end.
    static void verifyTextIsDrawn(kit::Window* window, kit::Label* label)
    {
        const QImage shown = window->grab().toImage();
        const double k = shown.width() / 375.0;
        const QRect text(label->mapTo(window, QPoint()), label->size());
        const int y = int(text.center().y() * k);
        QVERIFY(shown.pixelColor(int((text.left() - 6) * k), y).lightness() > 200);
        QVERIFY(shown.pixelColor(int((text.right() + 6) * k), y).lightness() > 200);
        int dark = 0;
        for (int x = int((text.right() - text.width() / 5) * k); x <= int(text.right() * k); ++x)
            for (int row = int(text.top() * k); row <= int(text.bottom() * k); ++row)
                dark += shown.pixelColor(x, row).lightness() < 100;
        QVERIFY(dark > 0);
    }
};

QTEST_MAIN(ToastTest)
#include "tst_toast.moc"
