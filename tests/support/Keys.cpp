/*
 * Sends key events to the widget's top-level window, so Qt's focus routing decides which widget
 * receives them. clickAndType taps first and types only after the view reports that it has the
 * focus.
 */
#include "Keys.h"

#include "Touch.h"

#include "kit/ui/TextView.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace keys {

void type(QWidget* widget, const QString& text)
{
    QWindow* window = widget->window()->windowHandle();
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(window, Qt::Key_Return);
            continue;
        }
        // ASCII letters and digits map to the key code of their upper-case form: 'a' becomes
        // Qt::Key_A (0x41). A space becomes Key_Space. Anything else goes as Key_unknown, with the
        // character carried as the event's text.
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode())
                            : c == QLatin1Char(' ')                     ? Qt::Key_Space
                                                                         : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
}

void press(QWidget* widget, Qt::Key key)
{
    QTest::keyClick(widget->window()->windowHandle(), key);
}

bool clickAndType(kit::TextView* input, const QString& text)
{
    touch::tap(input, input->rect().center());
    // Waits with qWaitFor's default timeout. If the input never reports the focus, nothing is
    // typed.
    if (!QTest::qWaitFor([input] { return input->isFirstResponder(); }))
        return false;
    type(input, text);
    return true;
}

} // namespace keys
