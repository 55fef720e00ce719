/*
 * Drives kit views, buttons, text inputs and gesture recognisers with the synthetic touches of
 * support/Touch, then checks which of them acted on each touch. Each test builds a fresh root view
 * with children at known rectangles, shows it and waits for the window. It then presses, moves and
 * releases at data-driven points and compares counters or recorded state names. A delegate decides
 * for each touch whether the tap recogniser gets it. An application-wide event filter confirms
 * that the second of two quick taps arrives as a double-click.
 */
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "support/Touch.h"

#include <QApplication>
#include <QtTest>

using namespace kit;
using State = GestureRecognizer::State;

namespace {
// The chat table's rule: touches on a view tagged 100 are not for the recogniser.
struct SkipTagged final : GestureRecognizerDelegate {
    // Class name of each touch the delegate is asked about, appended in the order asked.
    QStringList classes;
    // Refuses a touch only when its view is exactly kit::View and its tag is 100; a plain View
    // with another tag, or any other class, still reaches the recogniser.
    bool shouldReceiveTouch(GestureRecognizer*, const Touch& touch) override
    {
        classes << touch.viewClassName();
        return !(touch.viewClassName() == QLatin1String("kit::View") && touch.viewTag() == 100);
    }
};

// Notes whether a double-click event reached a widget.
class ClickWatcher final : public QObject {
public:
    // The filter does not own the flag; the pointed-to bool must outlive it, as the test's local
    // does.
    explicit ClickWatcher(bool* seen) : seen(seen) {}
    // Returning false lets every event, the double-click included, go on to its receiver, so
    // watching does not change what the views see.
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // Only receivers that are widgets set the flag; the same event seen by other objects is
        // ignored.
        if (event->type() == QEvent::MouseButtonDblClick && receiver->isWidgetType())
            *seen = true;
        return false;
    }

private:
    bool* seen;
};

// Gives each state the lowercase word used in the data tables; the empty fallback is reached only
// by a value outside the listed enumerators.
QString name(State s)
{
    switch (s) {
    case State::Possible: return "possible";
    case State::Began: return "began";
    case State::Changed: return "changed";
    case State::Ended: return "ended";
    case State::Cancelled: return "cancelled";
    case State::Failed: return "failed";
    }
    return {};
}
} // namespace

class GesturesTest final : public QObject {
    Q_OBJECT
private slots:
    // The rows hit a 200x200 root whose 30x30 children sit on the top row at x 0 (plain), 50 (tag
    // 100), 100 (button) and 150 (interaction off); for example (65,15) lands in the tagged view
    // and (150,150) on the root itself.
    void tapRules_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("buttonTaps");
        QTest::newRow("plain view") << QPoint(150, 150) << QPoint(150, 150) << 1 << 0;
        QTest::newRow("subview") << QPoint(15, 15) << QPoint(15, 15) << 1 << 0;
        QTest::newRow("tagged 100 refused by delegate") << QPoint(65, 15) << QPoint(65, 15) << 0 << 0;
        QTest::newRow("button keeps its tap") << QPoint(115, 15) << QPoint(115, 15) << 0 << 1;
        // The release point is 30 points below the press, which must count as moving away rather
        // than as a tap.
        QTest::newRow("moved away: no tap") << QPoint(150, 150) << QPoint(150, 180) << 0 << 0;
        QTest::newRow("no interaction: touch goes to the view below") << QPoint(165, 15) << QPoint(165, 15) << 1 << 0;
    }
    void tapRules()
    {
        QFETCH(QPoint, at);
        QFETCH(QPoint, releaseAt);
        QFETCH(int, taps);
        QFETCH(int, buttonTaps);
        View root(Rect{0, 0, 200, 200});
        new View(Rect{0, 0, 30, 30}, &root);
        auto* tagged = new View(Rect{50, 0, 30, 30}, &root);
        tagged->setTag(100);
        auto* button = new Button(Rect{100, 0, 30, 30}, &root);
        auto* inert = new View(Rect{150, 0, 30, 30}, &root);
        inert->setUserInteractionEnabled(false);
        int tapped = 0, clicked = 0;
        // A failed QCOMPARE here only returns from the lambda, but the test is still marked
        // failed.
        auto* tap = new TapGestureRecognizer([&](GestureRecognizer* r) {
            QCOMPARE(r->state(), State::Ended);
            ++tapped;
        });
        // The delegate is a local, so it stays alive for every touch in this test.
        SkipTagged delegate;
        tap->setDelegate(&delegate);
        root.addGestureRecognizer(tap);
        button->addAction(Button::TouchUpInside, [&](Button*) { ++clicked; });
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // Move is sent even when it goes to the press point, so every row follows the same press,
        // move, release path.
        touch::press(&root, at);
        touch::move(&root, releaseAt);
        touch::release(&root, releaseAt);
        QCOMPARE(tapped, taps);
        QCOMPARE(clicked, buttonTaps);
    }

    // A quick second click arrives from the window system as a double-click; a touch screen counts
    // every tap, so it is a second tap for recognisers and controls alike.
    void quickSecondTapCounts_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("buttonTaps");
        // (150,150) is open root space and (115,15) falls inside the button at x 100..130.
        QTest::newRow("tap recogniser") << QPoint(150, 150) << 2 << 0;
        QTest::newRow("button") << QPoint(115, 15) << 0 << 2;
    }
    void quickSecondTapCounts()
    {
        QFETCH(QPoint, at);
        QFETCH(int, taps);
        QFETCH(int, buttonTaps);
        View root(Rect{0, 0, 200, 200});
        auto* button = new Button(Rect{100, 0, 30, 30}, &root);
        int tapped = 0, clicked = 0;
        root.addGestureRecognizer(new TapGestureRecognizer([&](GestureRecognizer*) { ++tapped; }));
        button->addAction(Button::TouchUpInside, [&](Button*) { ++clicked; });
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        bool doubleClicked = false;
        ClickWatcher watcher(&doubleClicked);
        // Installed on the application, the filter sees events for every object, and it is removed
        // before the results are read.
        qApp->installEventFilter(&watcher);
        // The callback runs partway through the double tap and expects at most one of each so far:
        // min(2,1) is 1 and min(0,1) is 0, so the button row expects tapped 0 and clicked 1 there.
        touch::doubleTap(&root, at, 100, [&] {
            QCOMPARE(tapped, std::min(taps, 1));
            QCOMPARE(clicked, std::min(buttonTaps, 1));
        });
        qApp->removeEventFilter(&watcher);
        QVERIFY(doubleClicked); // the second tap came as a double-click
        QCOMPARE(tapped, taps);
        QCOMPARE(clicked, buttonTaps);
    }

    // A screen's tap that ends editing: a touch that begins in a text input is the input's (the
    // focus its press gave stays, typing arrives); anywhere else the tap ends editing.
    void tapsInTextInputsKeepTheFocus_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("taps");
        QTest::addColumn<bool>("selects");
        QTest::newRow("tap in a field") << "field" << QPoint(60, 22) << QPoint(60, 22) << true << 0 << false;
        QTest::newRow("tap in a text view") << "text" << QPoint(60, 90) << QPoint(60, 90) << true << 0 << false;
        QTest::newRow("drag in a field selects") << "field" << QPoint(12, 22) << QPoint(150, 22) << true << 0 << true;
        QTest::newRow("drag in a text view selects") << "text" << QPoint(12, 70) << QPoint(150, 70) << true << 0 << true;
        QTest::newRow("tap in a read-only text view ends editing") << "readonly" << QPoint(60, 160) << QPoint(60, 160) << false << 1 << false;
        QTest::newRow("tap elsewhere ends editing") << "field" << QPoint(100, 250) << QPoint(100, 250) << false << 1 << false;
    }
    void tapsInTextInputsKeepTheFocus()
    {
        QFETCH(QString, input);
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, focused);
        QFETCH(int, taps);
        QFETCH(bool, selects);
        View root(Rect{0, 0, 300, 300});
        // Inside the box, the field covers y 0..44, the text view 50..130 and the read-only view
        // 140..190; (100,250) is below the box, on the root.
        auto* box = new View(Rect{0, 0, 300, 200}, &root); // the field sits in a box, as on a form
        auto* field = new TextField(Rect{0, 0, 300, 44}, box);
        field->setText(QStringLiteral("one two three four five six"));
        auto* text = new TextView(Rect{0, 50, 300, 80}, box);
        text->setText(QStringLiteral("one two three four five six"));
        auto* readOnly = new TextView(Rect{0, 140, 300, 50}, box);
        readOnly->setText(QStringLiteral("an answer"));
        readOnly->setEditable(false);
        int tapped = 0;
        // Any tap that reaches the recogniser ends editing in both inputs.
        root.addGestureRecognizer(new TapGestureRecognizer([&](GestureRecognizer*) {
            ++tapped;
            field->resignFirstResponder();
            text->resignFirstResponder();
        }));
        root.show();
        root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root));
        // Rows that expect the focus to be lost start with the field editing, so that the tap has
        // something to end.
        if (input == QLatin1String("readonly") || !focused) {
            // Editing under way, to be ended by the tap.
            QVERIFY(field->becomeFirstResponder());
            QTRY_VERIFY(field->isFirstResponder());
        }
        touch::press(&root, pressAt);
        touch::move(&root, releaseAt);
        touch::release(&root, releaseAt);
        QCOMPARE(tapped, taps);
        // Every row except "text" checks the field, including the read-only row, where the field
        // held the focus beforehand.
        const auto isFirst = [&] { return input == QLatin1String("text") ? text->isFirstResponder() : field->isFirstResponder(); };
        QCOMPARE(isFirst(), focused);
        // Only the drag rows, which move 138 points along one line, expect a non-empty selection.
        const Range selected = input == QLatin1String("text") ? text->selectedRange() : field->selectedRange();
        QCOMPARE(selected.length > 0, selects);
        // With the focus gone, nothing would receive typing, so the keyboard check is skipped.
        if (!focused)
            return;
        // What the person types next arrives in the input.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Z"));
        QVERIFY((input == QLatin1String("text") ? text->text() : field->text()).contains(QLatin1Char('Z')));
    }

    void longPressStates_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("finalState");
        QTest::newRow("hold and let go") << "hold" << QStringList{"began", "ended"} << "ended";
        QTest::newRow("hold, drag, let go") << "hold drag" << QStringList{"began", "changed", "ended"} << "ended";
        QTest::newRow("let go too soon") << "" << QStringList{} << "failed";
        QTest::newRow("moved before it began") << "slide" << QStringList{} << "failed";
        QTest::newRow("taken away while held") << "hold cancel" << QStringList{"began", "cancelled"} << "cancelled";
    }
    void longPressStates()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, actions);
        QFETCH(QString, finalState);
        View root(Rect{0, 0, 200, 200});
        QStringList seen;
        auto* press = new LongPressGestureRecognizer([&](GestureRecognizer* r) { seen << name(r->state()); });
        press->setMinimumPressDuration(0.05);
        root.addGestureRecognizer(press);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The finger keeps its last position, so the release happens where any slide or drag left
        // it.
        QPoint finger(100, 100);
        touch::press(&root, finger);
        // Each script word switches one step on: "slide" moves 50 points before the hold can
        // begin, so the recogniser fails, and an empty script releases at once, before the minimum
        // duration.
        if (script.contains("slide"))
            touch::move(&root, finger = {100, 150});
        if (script.contains("hold"))
            QTRY_COMPARE(press->state(), State::Began);
        if (script.contains("drag"))
            touch::move(&root, finger = {120, 150});
        // Cancelling while held means the release that follows adds no further action.
        if (script.contains("cancel"))
            press->cancel();
        touch::release(&root, finger);
        // The recorded list holds the state at each action call; "hold drag" gives began, changed,
        // ended.
        QCOMPARE(seen, actions);
        QCOMPARE(name(press->state()), finalState);
    }

    // Hold-to-talk: the long press takes the touch from the button under it.
    void longPressCancelsTheButtonTouch()
    {
        View root(Rect{0, 0, 200, 200});
        // The button fills the top 200x50 strip, and the recogniser is attached to the button
        // itself.
        auto* button = new Button(Rect{0, 0, 200, 50}, &root);
        QStringList seen;
        button->addAction(Button::TouchDown, [&](Button*) { seen << "down"; });
        button->addAction(Button::TouchCancel, [&](Button*) { seen << "cancel"; });
        button->addAction(Button::TouchUpInside, [&](Button*) { seen << "inside"; });
        auto* press = new LongPressGestureRecognizer([&](GestureRecognizer* r) { seen << name(r->state()); });
        press->setMinimumPressDuration(0.05);
        button->addGestureRecognizer(press);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        touch::press(&root, {20, 20});
        QTRY_COMPARE(press->state(), State::Began);
        touch::release(&root, {20, 20});
        // The button first sees its touch-down, then a cancel when the long press takes the touch,
        // so the release yields no inside action.
        QCOMPARE(seen, (QStringList{"down", "cancel", "began", "ended"}));
    }
};

// The macro creates the application object that the views need before they can be shown.
QTEST_MAIN(GesturesTest)
#include "tst_gestures.moc"
