#pragma once
#include <QPoint>

class QWidget;

// A finger on the screen: events go through the window, so hit testing, touch rules and mouse
// grabs work as they do for a person. Points are in `widget`'s coordinates.
namespace touch {
void press(QWidget* widget, QPoint at);
void move(QWidget* widget, QPoint to);
void release(QWidget* widget, QPoint at);
void tap(QWidget* widget, QPoint at);
} // namespace touch
