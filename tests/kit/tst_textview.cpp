/*
 * Drives a TextView through real key clicks, paste and input-method events, then checks what its
 * delegate, the notification centre and the view itself report. Recorder, the delegate, logs each
 * shouldChangeTextInRange question together with the text shown at that moment. It also counts
 * change, selection and end-of-editing callbacks, and it can refuse edits or take over the return
 * key. edit() turns a row's action name into key events. The tests cover the ask-before-change
 * rule, which changes count as user edits, the send return key, read-only views, fitting sizes,
 * scrolling, keyboard notifications on focus, and destruction while editing.
 */
#include "kit/ui/Keyboard.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Pasteboard.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "support/Snapshot.h"

#include <QtTest>

using namespace kit;

namespace {
// asked and textsWhenAsked grow in step, one entry per question, so index 0 pairs the first range
// and replacement with the text as it stood before that edit.
struct Recorder final : TextViewDelegate {
    // The answer for every edit that onReturn does not take. Set it false to see a refused edit
    // leave the text unchanged.
    bool allow = true;
    std::function<void(TextView*)> onReturn;
    QList<std::pair<Range, QString>> asked;
    QStringList textsWhenAsked;
    int changes = 0;
    int selections = 0;
    bool shouldChangeTextInRange(TextView* view, Range range, const QString& text) override
    {
        asked.append({range, text});
        // Recorded before answering, so a test can prove the view asks before the change is
        // visible.
        textsWhenAsked << view->text();
        // Returning false after onReturn keeps the newline out even when allow is true, so the
        // handler's own setText is the only change.
        if (text == QLatin1String("\n") && onReturn) {
            onReturn(view);
            return false;
        }
        return allow;
    }
    void textViewDidChange(TextView*) override { ++changes; }
    void textViewDidChangeSelection(TextView*) override { ++selections; }
    void textViewDidEndEditing(TextView*) override { ++ends; }
    int ends = 0;
};

// A person's edit: keys into the input, with the caret at the end of "hello".
void edit(QWidget* input, const QString& action)
{
    // Each action assumes the view holds "hello" with the caret at 5, and the expected ranges
    // follow from that: typing inserts at {5, 0} and backspace removes {4, 1}. An unknown action
    // sends no keys, so the test's count of one question would not be met.
    if (action == QLatin1String("type"))
        QTest::keyClicks(input, QStringLiteral("x"));
    else if (action == QLatin1String("paste"))
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    else if (action == QLatin1String("backspace"))
        QTest::keyClick(input, Qt::Key_Backspace);
    else if (action == QLatin1String("return"))
        QTest::keyClick(input, Qt::Key_Return);
    else if (action == QLatin1String("select all and delete")) {
        // Ctrl+A selects all five characters, so the Delete that follows asks to replace {0, 5}
        // with an empty string.
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(input, Qt::Key_Delete);
    }
}
} // namespace

class TextViewTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so a paste always inserts the same two-character text at {5, 0}.
    void init() { Pasteboard::general().setString(QStringLiteral("粘贴")); }

    void everyEditAsksTheDelegateFirst_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<Range>("range");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        // Each action gets one allowed row and one refused row. keep maps a refused row's expected
        // text back to "hello", since a refused edit changes nothing.
        for (bool allow : {true, false}) {
            const QString tail = allow ? QStringLiteral(" allowed") : QStringLiteral(" refused");
            auto keep = [allow](const QString& changed) { return allow ? changed : QStringLiteral("hello"); };
            QTest::newRow(qPrintable("type" + tail)) << "type" << allow << Range{5, 0} << "x" << keep("hellox");
            QTest::newRow(qPrintable("paste" + tail)) << "paste" << allow << Range{5, 0} << "粘贴" << keep("hello粘贴");
            QTest::newRow(qPrintable("backspace" + tail)) << "backspace" << allow << Range{4, 1} << "" << keep("hell");
            QTest::newRow(qPrintable("return" + tail)) << "return" << allow << Range{5, 0} << "\n" << keep("hello\n");
            QTest::newRow(qPrintable("select all and delete" + tail))
                << "select all and delete" << allow << Range{0, 5} << "" << keep("");
        }
    }
    void everyEditAsksTheDelegateFirst()
    {
        QFETCH(QString, action);
        QFETCH(bool, allow);
        QFETCH(Range, range);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        TextView view(Rect{0, 0, 300, 100});
        Recorder delegate;
        delegate.allow = allow;
        view.setText(QStringLiteral("hello"));
        view.setDelegate(&delegate);
        view.setSelectedRange({5, 0});
        view.show();
        edit(view.inputWidget(), action);
        QCOMPARE(delegate.asked.size(), 1);
        QCOMPARE(delegate.asked[0].first, range);
        QCOMPARE(delegate.asked[0].second, replacement);
        QCOMPARE(delegate.textsWhenAsked[0], QStringLiteral("hello")); // asked before the change shows
        QCOMPARE(view.text(), result);
        QCOMPARE(delegate.changes, allow ? 1 : 0);
        // Select-all moves the selection before the refused delete, so only the other actions can
        // expect the caret still at {5, 0}.
        if (!allow && action != QLatin1String("select all and delete"))
            QCOMPARE(view.selectedRange(), (Range{5, 0}));
    }

    void didChangeOnlyFromUserEdits()
    {
        TextView view(Rect{0, 0, 300, 100});
        Recorder delegate;
        view.setDelegate(&delegate);
        int posted = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, TextView::textDidChangeNotification, &view,
                                                        [&](const Notification&) { ++posted; });
        // Text set from code does not ask the delegate, call textViewDidChange or post
        // textDidChangeNotification. Each typed character then counts once, so "ab" gives two of
        // each.
        view.setText(QStringLiteral("from code"));
        QCOMPARE(delegate.changes, 0);
        QCOMPARE(posted, 0);
        QVERIFY(delegate.asked.isEmpty());
        QTest::keyClicks(view.inputWidget(), QStringLiteral("ab"));
        QCOMPARE(delegate.changes, 2);
        QCOMPARE(posted, 2);
        // Moving the caret is a selection change, not a text change.
        const int selections = delegate.selections;
        QTest::keyClick(view.inputWidget(), Qt::Key_Left);
        QCOMPARE(delegate.selections, selections + 1);
        QCOMPARE(delegate.changes, 2);
    }

    // The "send" return key: the delegate sends and clears the input; no newline goes in.
    void returnSendsThroughTheDelegate()
    {
        TextView view(Rect{0, 0, 300, 100});
        view.setReturnKeyType(TextView::ReturnKeyType::Send);
        Recorder delegate;
        QString sent;
        // The handler reads the text, then clears it from code. That setText is not a user edit,
        // so changes stays at 1, from the committed composition.
        delegate.onReturn = [&](TextView* v) { sent = v->text(); v->setText(QString()); };
        view.setDelegate(&delegate);
        // Chinese comes in through the input method, committed in one piece.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("问题"));
        // A commit string reaches the delegate as one replacement rather than one question per
        // character, so asked[0] holds the whole word.
        QApplication::sendEvent(view.inputWidget(), &composed);
        QCOMPARE(delegate.asked.value(0).second, QStringLiteral("问题"));
        QTest::keyClick(view.inputWidget(), Qt::Key_Return);
        QCOMPARE(sent, QStringLiteral("问题"));
        QCOMPARE(view.text(), QString());
        QCOMPARE(delegate.changes, 1);
    }

    void readOnlyTakesNoEdits()
    {
        TextView view(Rect{0, 0, 300, 100});
        Recorder delegate;
        view.setDelegate(&delegate);
        view.setText(QStringLiteral("fixed"));
        view.setEditable(false);
        QTest::keyClicks(view.inputWidget(), QStringLiteral("zz"));
        QCOMPARE(view.text(), QStringLiteral("fixed"));
        // A read-only view does not even ask the delegate, so a delegate that allows everything
        // cannot let an edit through.
        QVERIFY(delegate.asked.isEmpty());
    }

    void fittingSizeFollowsLinesAndInsets()
    {
        TextView view(Rect{0, 0, 200, 44});
        view.setFont(Font::systemFont(18));
        view.setTextContainerInset({11, 0, 11, 0});
        view.setLineFragmentPadding(12);
        view.setText(QStringLiteral("一"));
        const double one = view.sizeThatFits({200, 80}).height;
        QCOMPARE(view.sizeThatFits({200, 80}).width, 200.0);
        // The height is the top and bottom insets, 11 + 11 = 22, plus one line at Font's own line
        // height.
        QVERIFY(std::abs(one - (22 + Font::systemFont(18).lineHeight())) < 0.1); // lines as Font lays them out
        view.setText(QStringLiteral("一\n二\n三\n四"));
        const double four = view.sizeThatFits({200, 80}).height;
        // Four lines should take about four times the one-line text height: four - 22 must lie
        // within 4 of 4 × (one - 22).
        QVERIFY(std::abs((four - 22) - 4 * (one - 22)) < 4);
        // Narrower text area from the padding: a line that fits at padding 0 wraps at 12.
        view.setText(QString(10, QChar(0x4E00)));
        view.setLineFragmentPadding(0);
        // w is the width of the ten characters, so a width of w + 2 holds them on one line at
        // padding 0. Padding 12 takes room from the line, so the same width must wrap.
        const double w = Font::systemFont(18).boundingRect(view.text(), {1000, 1000}).width;
        QCOMPARE(view.sizeThatFits({w + 2, 80}).height, one);
        view.setLineFragmentPadding(12);
        QVERIFY(view.sizeThatFits({w + 2, 80}).height > one);
        // Return breaks empty lines too (the editor's own return would only reset their format).
        view.setText(QString());
        QTest::keyClick(view.inputWidget(), Qt::Key_Return);
        QTest::keyClick(view.inputWidget(), Qt::Key_Return);
        QCOMPARE(view.text(), QStringLiteral("\n\n"));
        // Two returns in an empty view give three lines, so the height must be at least the insets
        // plus three line heights.
        QVERIFY(view.sizeThatFits({200, 80}).height >= 22 + 3 * (one - 22));
    }

    void scrollRangeToVisibleReachesTheEnd()
    {
        TextView view(Rect{0, 0, 200, 44});
        view.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        view.show();
        QCOMPARE(view.contentOffsetY(), 0.0);
        // The range at text().size() with length 0 is the caret after the last of eight lines.
        // That lies below a 44-high view, so the offset must move away from 0.
        view.scrollRangeToVisible({view.text().size(), 0});
        QVERIFY(view.contentOffsetY() > 0);
    }

    void focusPostsKeyboardNotifications()
    {
        ScreenProfile profile;
        profile.keyboardHeight = 300;
        // A keyboard height of 300 fixes the frames checked below. The profile is set back to the
        // default at the end so later tests are unaffected.
        ScreenProfile::setCurrent(profile);
        Window window;
        auto* input = new TextView(Rect{10, 700, 300, 44}, &window);
        input->setBackgroundColor(Qt::darkGray);
        input->setTextColor(Qt::white);
        input->setText(QStringLiteral("输入 text"));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QList<std::pair<QString, Keyboard::Info>> seen;
        QObject observer;
        for (const QString& name : {Keyboard::willShowNotification, Keyboard::willHideNotification})
            NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr, [&](const Notification& n) {
                seen.append({n.name, *Keyboard::info(n)});
            });
        input->becomeFirstResponder();
        QTRY_VERIFY(input->isFirstResponder());
        input->resignFirstResponder();
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[0].first, Keyboard::willShowNotification);
        QCOMPARE(seen[0].second.endFrame, (Rect{0, 512, 375, 300}));
        QCOMPARE(seen[1].first, Keyboard::willHideNotification);
        // The hide frame's top sits at the show frame's bottom: 512 + 300 = 812.
        QCOMPARE(seen[1].second.endFrame.y, 812.0);
        // Keyboard::info gives nothing for a notification without keyboard info; the observer
        // above dereferences it only for the real notifications.
        QVERIFY(!Keyboard::info(Notification{Keyboard::willShowNotification, nullptr, {}}));
        saveSnapshot(&window, QStringLiteral("kit_textview"));
        ScreenProfile::setCurrent(ScreenProfile());
    }

    // Destroyed while editing: the editor's last events (hidden, focus out) reach no one.
    void destroyedWhileEditingTellsNoOne()
    {
        Window window;
        auto* input = new TextView(Rect{10, 100, 300, 44}, &window);
        Recorder delegate;
        input->setDelegate(&delegate);
        input->setText(QStringLiteral("abc"));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        input->becomeFirstResponder();
        QTRY_VERIFY(input->isFirstResponder());
        // Focus-in may already have reported selection changes. Zeroing here leaves only callbacks
        // that arrive during destruction.
        delegate.selections = 0;
        // The input is a child of window. Deleting it directly removes it from the window before
        // the window's own teardown.
        delete input;
        QCOMPARE(delegate.ends, 0);
        QCOMPARE(delegate.selections, 0);
    }
};

// QTEST_MAIN builds a full application, which the widgets, windows and key events need.
QTEST_MAIN(TextViewTest)
#include "tst_textview.moc"
