#pragma once
#include <QString>

class QWidget;

// A person at the keyboard: each character of `text` as a key press and release carrying it
// (QTest::keyClicks sends only Latin-1), a line break as the Return key.
namespace typing {
void type(QWidget* widget, const QString& text);
} // namespace typing
