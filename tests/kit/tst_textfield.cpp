/*
 * Drives a TextField with keys, input-method events, taps and deletion, and checks what its
 * delegate is told and what the field shows. Recorder stands as the delegate in most tests: it
 * logs each edit request along with the field's text at that moment, counts selection changes and
 * notes begin, return and end, and it can refuse edits or hand them to a rewrite hook. pixelsOf
 * counts near-matching pixels in a grab, so whether the placeholder is drawn can be judged on
 * screen. init puts a known two-character string on the general pasteboard before each test, and
 * the paste rows depend on it.
 */
#include "kit/ui/Keyboard.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"
#include "support/Snapshot.h"
#include "support/Touch.h"

#include <QtTest>

using namespace kit;

namespace {
struct Recorder final : TextFieldDelegate {
    bool allow = true;
    std::function<bool(TextField*, const QString&)> rewrite; // true: the edit was handled here
    QList<std::pair<Range, QString>> asked;
    QStringList textsWhenAsked;
    QStringList events;
    int selections = 0;
    // Logs the request and the text before it lands. If a rewrite reports it handled the edit, the
    // field's own change is refused, so only the rewrite's setText shows. Otherwise `allow`
    // decides.
    bool shouldChangeCharactersInRange(TextField* field, Range range, const QString& text) override
    {
        asked.append({range, text});
        textsWhenAsked << field->text();
        if (rewrite && rewrite(field, text))
            return false;
        return allow;
    }
    void textFieldDidChangeSelection(TextField*) override { ++selections; }
    void textFieldDidBeginEditing(TextField*) override { events << QStringLiteral("begin"); }
    void textFieldDidEndEditing(TextField*) override { events << QStringLiteral("end"); }
    // Resigning here ends editing. The "end" event and the keyboard's will-hide notification in
    // returnAsksTheDelegateAndInsertsNothing both depend on it.
    bool textFieldShouldReturn(TextField* field) override
    {
        events << QStringLiteral("return");
        field->resignFirstResponder();
        return false;
    }
};

// How many of the widget's pixels are close to `color`.
int pixelsOf(QWidget* widget, QColor color)
{
    // Distances per channel are summed. For example, (0x60, 0x63, 0x72) against (0x57, 0x63, 0x72)
    // differs by 9 and counts.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 20; // neutral greys of antialiased white text stay further off
        }
    return count;
}
} // namespace

class TextFieldTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so each paste inserts these two UTF-16 units. The expected ranges
    // and carets below count them as length 2.
    void init() { Pasteboard::general().setString(QStringLiteral("粘贴")); }

    void everyEditAsksTheDelegateFirst_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<Range>("range");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        const QKeyCombination selectAll(Qt::ControlModifier, Qt::Key_A);
        // Each row starts from "hello" with the caret at its end (5). Typing asks for {5, 0}, and
        // backspace asks for {4, 1}: start 4, one character. A refused row leaves "hello" as it
        // was.
        for (bool allow : {true, false}) {
            const QString tail = allow ? QStringLiteral(" allowed") : QStringLiteral(" refused");
            auto keep = [allow](const QString& changed) { return allow ? changed : QStringLiteral("hello"); };
            QTest::newRow(qPrintable("type" + tail)) << QList<QKeyCombination>{Qt::Key_X} << allow << Range{5, 0} << "x" << keep("hellox");
            QTest::newRow(qPrintable("paste" + tail)) << QList<QKeyCombination>{QKeyCombination(Qt::ControlModifier, Qt::Key_V)}
                                                      << allow << Range{5, 0} << "粘贴" << keep("hello粘贴");
            QTest::newRow(qPrintable("backspace" + tail)) << QList<QKeyCombination>{Qt::Key_Backspace} << allow << Range{4, 1} << "" << keep("hell");
            // Select-all changes no text and asks nothing. Only the cut asks, for the whole {0,
            // 5}.
            QTest::newRow(qPrintable("cut all" + tail)) << QList<QKeyCombination>{selectAll, QKeyCombination(Qt::ControlModifier, Qt::Key_X)}
                                                        << allow << Range{0, 5} << "" << keep("");
            // Shift+Left selects the "o", so the paste replaces {4, 1}.
            QTest::newRow(qPrintable("paste over a selection" + tail))
                << QList<QKeyCombination>{QKeyCombination(Qt::ShiftModifier, Qt::Key_Left), QKeyCombination(Qt::ControlModifier, Qt::Key_V)}
                << allow << Range{4, 1} << "粘贴" << keep("hell粘贴");
        }
    }
    void everyEditAsksTheDelegateFirst()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(bool, allow);
        QFETCH(Range, range);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        TextField field(Rect{0, 0, 300, 44});
        Recorder delegate;
        delegate.allow = allow;
        field.setText(QStringLiteral("hello"));
        field.setDelegate(&delegate);
        field.show();
        for (const QKeyCombination key : keys)
            QTest::keyClick(field.inputWidget(), key.key(), key.keyboardModifiers());
        // Exactly one question per row, because keys that only select never ask the delegate.
        QCOMPARE(delegate.asked.size(), 1);
        QCOMPARE(delegate.asked[0].first, range);
        QCOMPARE(delegate.asked[0].second, replacement);
        QCOMPARE(delegate.textsWhenAsked[0], QStringLiteral("hello")); // asked before the change shows
        QCOMPARE(field.text(), result);
        // An allowed paste leaves the caret after what was pasted. "hello粘贴" has 7 units, giving
        // {7, 0}; pasted over the selection, "hell粘贴" gives {6, 0}.
        if (allow && replacement == QLatin1String("粘贴"))
            QCOMPARE(field.selectedRange(), (Range{result.size(), 0}));
    }

    void selectionFollowsUserEditsOnly()
    {
        TextField field(Rect{0, 0, 300, 44});
        Recorder delegate;
        field.setDelegate(&delegate);
        field.setText(QStringLiteral("from code"));
        // Text set from code neither reports a selection change nor asks the delegate.
        QCOMPARE(delegate.selections, 0);
        QVERIFY(delegate.asked.isEmpty());
        QTest::keyClicks(field.inputWidget(), QStringLiteral("ab"));
        // One selection change per typed character; the typed text lands after "from code".
        QCOMPARE(delegate.selections, 2);
        QTest::keyClick(field.inputWidget(), Qt::Key_Home);
        QCOMPARE(delegate.selections, 3);
        QCOMPARE(field.selectedRange(), (Range{0, 0}));
        // A delegate that rewrites the text itself has the last word.
        delegate.rewrite = [](TextField* f, const QString& text) {
            // Appends at the end whatever the caret (Home left it at 0). Returning true makes
            // Recorder refuse the field's own insertion of "z", so no lowercase "z" appears.
            f->setText(f->text() + text.toUpper());
            return true;
        };
        QTest::keyClicks(field.inputWidget(), QStringLiteral("z"));
        QCOMPARE(field.text(), QStringLiteral("from codeabZ"));
    }

    void returnAsksTheDelegateAndInsertsNothing()
    {
        Window window;
        auto* field = new TextField(Rect{10, 100, 300, 44}, &window);
        Recorder delegate;
        field->setDelegate(&delegate);
        field->setText(QStringLiteral("title"));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QList<QString> keyboard;
        QObject observer;
        // Registered before the tap, so the will-show sent on gaining focus is caught. The lambda
        // appends to `keyboard` by reference, and `keyboard` lives for the whole test.
        for (const QString& name : {Keyboard::willShowNotification, Keyboard::willHideNotification})
            NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr,
                                                            [&](const Notification& n) { keyboard << n.name; });
        touch::tap(field, {150, 22});
        QTRY_VERIFY(field->isFirstResponder());
        // Chinese comes in through the input method, committed in one piece.
        QInputMethodEvent composed;
        // A committed string with no preedit inserts both characters as one edit, so the delegate
        // is asked once with "问题".
        composed.setCommitString(QStringLiteral("问题"));
        QApplication::sendEvent(field->inputWidget(), &composed);
        // Return goes to textFieldShouldReturn, which resigns. It inserts no newline and asks for
        // no edit, as `asked` staying at one shows.
        QTest::keyClick(field->inputWidget(), Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("title问题"));
        QCOMPARE(delegate.asked.size(), 1);
        QCOMPARE(delegate.asked[0].second, QStringLiteral("问题"));
        QTRY_VERIFY(!field->isFirstResponder());
        // Begin comes from the tap's focus and end from the resign inside textFieldShouldReturn,
        // in that order.
        QCOMPARE(delegate.events, (QStringList{"begin", "return", "end"}));
        QCOMPARE(keyboard, (QList<QString>{Keyboard::willShowNotification, Keyboard::willHideNotification}));
    }

    void placeholderShowsOnlyWhileEmpty()
    {
        Window window;
        auto* field = new TextField(Rect{10, 100, 300, 50}, &window);
        // Black behind white text keeps text pixels far from the placeholder colour, so the hint
        // count measures only the placeholder.
        window.setBackgroundColor(Qt::black);
        field->setBackgroundColor(Qt::black);
        field->setTextColor(Qt::white);
        field->setFont(Font::systemFont(16, Font::Weight::Medium));
        field->setPlaceholder(QStringLiteral("Festival name or keywords 节日"));
        field->setPlaceholderColor(QColor(0x57, 0x63, 0x72));
        field->setPlaceholderFont(Font::systemFont(14, Font::Weight::Medium));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor hint(0x57, 0x63, 0x72);
        // More than 50 pixels in the placeholder's colour means the hint is drawn.
        QVERIFY(pixelsOf(field, hint) > 50);
        saveSnapshot(&window, QStringLiteral("kit_textfield_placeholder"));
        // Text the input method is still composing hides the hint too.
        QInputMethodEvent composing(QStringLiteral("jie"), {});
        QApplication::sendEvent(field->inputWidget(), &composing);
        // The field's text is still empty here, yet no hint pixel remains.
        QCOMPARE(pixelsOf(field, hint), 0);
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("春节"));
        QApplication::sendEvent(field->inputWidget(), &committed);
        QCOMPARE(field->text(), QStringLiteral("春节"));
        QCOMPARE(pixelsOf(field, hint), 0);
        // White pixels show the committed text itself is drawn, not just the hint hidden.
        QVERIFY(pixelsOf(field, Qt::white) > 10);
        saveSnapshot(&window, QStringLiteral("kit_textfield_text"));
        // Emptied from code, the field draws the hint again.
        field->setText(QString());
        QVERIFY(pixelsOf(field, hint) > 50);
    }

    // Destroyed while editing: the editor's last events (hidden, focus out) reach no one.
    void destroyedWhileEditingTellsNoOne()
    {
        Window window;
        auto* field = new TextField(Rect{10, 100, 300, 44}, &window);
        Recorder delegate;
        field->setDelegate(&delegate);
        field->setText(QStringLiteral("abc"));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->becomeFirstResponder();
        QTRY_VERIFY(field->isFirstResponder());
        // Cleared after focus is taken, so only what the deletion triggers is counted.
        delegate.events.clear();
        delegate.selections = 0;
        delete field;
        QCOMPARE(delegate.events, QStringList());
        QCOMPARE(delegate.selections, 0);
    }
};

QTEST_MAIN(TextFieldTest)
#include "tst_textfield.moc"
