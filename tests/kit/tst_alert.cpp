/*
 * Drives the alert controller on a real window and checks how its buttons are placed and styled,
 * what a tap on them does, and that nothing behind an alert can be reached. Each test builds a
 * Screen whose text field holds focus, makes an alert with makeAlert or directly, and presents it
 * from the field or the window. A dismissed alert ends up deleted, which the tests watch through
 * QPointer before checking what its handlers did.
 */
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"
#include "support/Snapshot.h"
#include "support/Touch.h"

#include <QtTest>

using namespace kit;

using Actions = QList<std::pair<QString, AlertAction::Style>>;
// Lets QTest::addColumn and QFETCH carry a whole list of title and style pairs as one column of a
// data row.
Q_DECLARE_METATYPE(Actions)

namespace {
constexpr auto Cancel = AlertAction::Style::Cancel;
constexpr auto Default = AlertAction::Style::Default;
constexpr auto Destructive = AlertAction::Style::Destructive;

// A dark screen with a button and a focused text field, as the alert finds it.
struct Screen {
    Window window;
    // Spans y 350 to 450 across the full width, so part of it lies beside the centred alert box;
    // underTaps stays 0 only if no touch reaches it.
    Button* under = new Button(Rect{0, 350, 375, 100}, &window);
    TextField* field = new TextField(Rect{20, 100, 335, 44}, &window);
    int underTaps = 0;
    QStringList keyboard;
    QObject observer;

    Screen()
    {
        window.setBackgroundColor(QColor(0x1B, 0x1F, 0x26));
        under->setTitle(QStringLiteral("under the alert"));
        under->addAction(Button::TouchUpInside, [this](Button*) { ++underTaps; });
        field->setTextColor(Qt::white);
        field->setText(QStringLiteral("typed before"));
        // Keeps the names of keyboard notifications in the order they arrive, so a test can
        // compare the whole show and hide sequence.
        for (const QString& name : {Keyboard::willShowNotification, Keyboard::willHideNotification})
            NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr,
                                                            [this](const Notification& n) { keyboard << n.name; });
    }
    bool open()
    {
        window.makeKeyAndVisible();
        // Returns false when the window never becomes active, so the test fails at its QVERIFY
        // instead of checking focus on a hidden window.
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // Focusing the field sends the first willShow notification, which the expected keyboard
        // sequence begins with.
        field->becomeFirstResponder();
        return field->isFirstResponder();
    }
    [[nodiscard]] Button* button(const QString& title) const
    {
        // Takes the first visible child button with the title and returns nullptr when there is
        // none, which is how a test checks that an alert's buttons are gone.
        for (Button* b : window.findChildren<Button*>())
            if (b->currentTitle() == title && b->isVisible())
                return b;
        return nullptr;
    }
    void tap(const QString& title) const
    {
        Button* b = button(title);
        // QVERIFY2 returns only from this helper, so a missing button is recorded as a failure and
        // the touch is skipped.
        QVERIFY2(b, qPrintable(title));
        touch::tap(b, b->rect().center());
    }
};

AlertController* makeAlert(const Actions& actions, QStringList* handled = nullptr)
{
    auto* alert = new AlertController(QStringLiteral("麦克风权限未开启"), QStringLiteral("Allow access in the settings to talk."));
    for (const auto& [title, style] : actions)
        alert->addAction({title, style, [handled](const AlertAction& a) {
                              if (handled)
                                  *handled << a.title;
                          }});
    return alert;
}
} // namespace

class AlertTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { View::setAnimationsEnabled(true); }

    void actionsAreLaidOutLikeThePhone_data()
    {
        QTest::addColumn<Actions>("actions");
        QTest::addColumn<QStringList>("shown"); // left to right, then top to bottom
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("permission pair") << Actions{{"拒绝", Cancel}, {"去设置", Destructive}} << QStringList{"拒绝", "去设置"} << true;
        // Cancel goes left even when it is added after OK.
        QTest::newRow("cancel added last goes left") << Actions{{"OK", Default}, {"Cancel", Cancel}} << QStringList{"Cancel", "OK"} << true;
        // Three actions stack, and Cancel moves to the bottom although it was added first.
        QTest::newRow("three stack with cancel last") << Actions{{"Cancel", Cancel}, {"Retry", Default}, {"Delete", Destructive}}
                                                  << QStringList{"Retry", "Delete", "Cancel"} << false;
        // A title too long for half the width stacks two actions that would otherwise sit side by
        // side.
        QTest::newRow("long titles stack") << Actions{{"Open the settings page now", Default}, {"Not now", Cancel}}
                                           << QStringList{"Open the settings page now", "Not now"} << false;
        // Only the first Cancel is kept, so the single button gets the full width and the pair
        // loop below never runs.
        QTest::newRow("a second cancel is ignored") << Actions{{"Cancel", Cancel}, {"Close", Cancel}} << QStringList{"Cancel"} << false;
    }
    void actionsAreLaidOutLikeThePhone()
    {
        QFETCH(Actions, actions);
        QFETCH(QStringList, shown);
        QFETCH(bool, sideBySide);
        Screen screen;
        QVERIFY(screen.open());
        auto* alert = makeAlert(actions);
        // Presented with the flag false, and the buttons are looked up at once without waiting.
        alert->presentFrom(screen.field, false);
        std::vector<Button*> buttons;
        for (const QString& title : shown) {
            buttons.push_back(screen.button(title));
            QVERIFY2(buttons.back(), qPrintable(title));
        }
        // actions() must match the shown list, so a refused second Cancel is not stored either.
        QCOMPARE(alert->actions().size(), size_t(shown.size()));
        View* box = buttons[0]->superview();
        QCOMPARE(box->frame().width, AlertController::kWidth);
        QCOMPARE(box->center(), screen.window.center());
        for (std::size_t i = 1; i < buttons.size(); ++i) {
            const Rect a = buttons[i - 1]->frame(), b = buttons[i]->frame();
            // Side by side means the same y with the previous button ending at or before the next
            // one's x; stacked means the same x with the previous bottom at or above the next top.
            QVERIFY(sideBySide ? (a.y == b.y && a.x + a.width <= b.x) : (a.x == b.x && a.y + a.height <= b.y));
        }
        // The last button's bottom edge meets the box's bottom edge.
        QCOMPARE(buttons.back()->frame().y + buttons.back()->frame().height, box->frame().height);
        for (Button* b : buttons) {
            QCOMPARE(b->frame().width, sideBySide ? AlertController::kWidth / 2 : AlertController::kWidth);
            // Every shown title comes from the row's actions, so the find always hits.
            const auto style = std::ranges::find_if(actions, [b](const auto& a) { return a.first == b->currentTitle(); })->second;
            QCOMPARE(b->titleLabel()->font().weight() == Font::Weight::Semibold, style == Cancel);
            QCOMPARE(b->titleColor() == QColor(0xFF, 0x3B, 0x30), style == Destructive);
        }
        // The data tag names the snapshot, e.g. "permission pair" gives kit_alert_permission_pair.
        saveSnapshot(&screen.window, QStringLiteral("kit_alert_") + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
    }

    // The handler runs once, after the alert has left the window; focus and keyboard come back.
    void tappingAnActionDismissesThenRunsItsHandler_data()
    {
        QTest::addColumn<QString>("tapped");
        QTest::newRow("cancel") << "拒绝";
        QTest::newRow("destructive") << "去设置";
    }
    void tappingAnActionDismissesThenRunsItsHandler()
    {
        QFETCH(QString, tapped);
        Screen screen;
        QVERIFY(screen.open());
        QStringList handled;
        bool goneWhenHandled = false;
        auto* alert = new AlertController(QStringLiteral("麦克风权限未开启"));
        for (const auto& [title, style] : Actions{{"拒绝", Cancel}, {"去设置", Destructive}})
            alert->addAction({title, style, [&](const AlertAction& a) {
                                  handled << a.title;
                                  // True only if the tapped button could no longer be found when
                                  // the handler ran.
                                  goneWhenHandled = !screen.button(a.title);
                              }});
        QPointer<AlertController> watched(alert);
        alert->presentFrom(screen.field, true);
        QTRY_VERIFY(watched->isAppeared());
        // Presenting takes focus from the field, which sends willHide.
        QVERIFY(!screen.field->isFirstResponder());
        saveSnapshot(&screen.window, QStringLiteral("kit_alert_title_only"));
        screen.tap(tapped);
        screen.tap(tapped); // a second tap while it fades changes nothing
        QTRY_VERIFY(!watched);
        QCOMPARE(handled, QStringList{tapped});
        QVERIFY(goneWhenHandled);
        // Once the alert is gone the field regains focus and the keyboard shows again, giving
        // show, hide, show.
        QTRY_VERIFY(screen.field->isFirstResponder());
        QCOMPARE(screen.keyboard, (QStringList{Keyboard::willShowNotification, Keyboard::willHideNotification,
                                               Keyboard::willShowNotification}));
    }

    void theBackdropTakesEveryTouchAndKey()
    {
        Screen screen;
        QVERIFY(screen.open());
        auto* alert = new AlertController(QStringLiteral("Title only"));
        // Presents a third alert from inside the handler, which must be shown because the first
        // has already left.
        alert->addAction({QStringLiteral("OK"), Default, [&screen](const AlertAction&) {
                              auto* next = makeAlert({{"Third", Default}});
                              next->presentFrom(&screen.window, false);
                          }});
        QPointer<AlertController> first(alert);
        alert->presentFrom(screen.field, false);
        // Falls on the under button at y 370, so underTaps would count it if the backdrop let it
        // through.
        touch::tap(&screen.window, {187, 370}); // the button's part outside the box
        touch::tap(&screen.window, {20, 800});
        // Keys go to whatever widget holds focus; the field's text must stay as it was.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
        QCOMPARE(screen.underTaps, 0);
        QCOMPARE(screen.field->text(), QStringLiteral("typed before"));
        QVERIFY(first && first->view()->isVisible());
        // One alert at a time, as on the phone; the next may come from a handler.
        QPointer<AlertController> second(makeAlert({{"Second", Default}}));
        second->presentFrom(&screen.window, false);
        QVERIFY(!screen.button(QStringLiteral("Second")));
        QTRY_VERIFY(!second);
        screen.tap(QStringLiteral("OK"));
        QTRY_VERIFY(screen.button(QStringLiteral("Third")));
        QTRY_VERIFY(!first);
    }
};

QTEST_MAIN(AlertTest)
#include "tst_alert.moc"
