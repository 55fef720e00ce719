#pragma once
#include <QString>
#include <Qt>

class QWidget;

// A keyboard: keys go to the widget's window, and Qt hands them to whatever has the focus there,
// as it does for a person. A text typed where nothing has the focus is lost.
namespace keys {
void type(QWidget* widget, const QString& text);
void press(QWidget* widget, Qt::Key key);
} // namespace keys
