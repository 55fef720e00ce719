/*
 * Types text as one key click per character, a newline as Return.
 */
#include "Typing.h"

#include <QTest>
#include <QWidget>

namespace typing {

void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        // ASCII gets the key code of its upper-case form ('a' gives Key_A); anything else gets
        // Key_unknown.
        const auto key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

} // namespace typing
