#pragma once
#include <QString>
#include <Qt>

class QWidget;

namespace kit {
class TextView;
} // namespace kit

// A keyboard: keys go to the widget's window, and Qt hands them to whatever has the focus there,
// as it does for a person. A text typed where nothing has the focus is lost. Each character goes as
// a key carrying it (QTest::keyClicks sends only Latin-1), a line break as the Return key.
namespace keys {
void type(QWidget* widget, const QString& text);
void press(QWidget* widget, Qt::Key key);
// A click into the middle of the input, then the text typed. False when the click did not give
// the input the focus (nothing is typed then).
[[nodiscard]] bool clickAndType(kit::TextView* input, const QString& text);
} // namespace keys
