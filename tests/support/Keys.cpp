#include "Keys.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace keys {

void type(QWidget* widget, const QString& text)
{
    QWindow* window = widget->window()->windowHandle();
    for (const QChar c : text) {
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

} // namespace keys
