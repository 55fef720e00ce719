#include "Touch.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace touch {
namespace {
QWindow* windowOf(QWidget* widget, QPoint& at)
{
    QWidget* top = widget->window();
    at = widget->mapTo(top, at);
    return top->windowHandle();
}
} // namespace

void press(QWidget* widget, QPoint at)
{
    QWindow* window = windowOf(widget, at);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
}

void move(QWidget* widget, QPoint to)
{
    QWindow* window = windowOf(widget, to);
    QTest::mouseMove(window, to);
}

void release(QWidget* widget, QPoint at)
{
    QWindow* window = windowOf(widget, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
}

void tap(QWidget* widget, QPoint at)
{
    press(widget, at);
    release(widget, at);
}
} // namespace touch
