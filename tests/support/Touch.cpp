#include "Touch.h"

#include <QGuiApplication>
#include <QStyleHints>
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

void doubleTap(QWidget* widget, QPoint at, int gapMs, const std::function<void()>& between)
{
    QWindow* window = windowOf(widget, at);
    const QPointF local(at);
    const QPointF global = window->mapToGlobal(local);
    // QTest's clicks keep a double-click interval apart so that they stay single; these two are
    // given times of their own on the same clock, and Qt tells a double-click by them.
    const auto click = [&](int stamp) {
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, stamp);
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, stamp + 1);
        QCoreApplication::processEvents();
    };
    const int first = QTest::lastMouseTimestamp + 1;
    click(first);
    if (between)
        between();
    click(first + gapMs);
    QTest::lastMouseTimestamp = first + gapMs + 1 + QGuiApplication::styleHints()->mouseDoubleClickInterval();
}
} // namespace touch
