#pragma once
#include <QPoint>

#include <functional>

class QWidget;

// A finger on the screen: events go through the window, so hit testing, touch rules and mouse
// grabs work as they do for a person. Points are in `widget`'s coordinates.
namespace touch {
void press(QWidget* widget, QPoint at);
void move(QWidget* widget, QPoint to);
void release(QWidget* widget, QPoint at);
void tap(QWidget* widget, QPoint at);
// Two taps at one place, the second `gapMs` after the first by the events' clock: the window
// system takes the second as a double-click, as it does for a person's quick second click.
// `between` runs after the first (the wait for what the first tap started, say).
void doubleTap(QWidget* widget, QPoint at, int gapMs, const std::function<void()>& between = {});
} // namespace touch
