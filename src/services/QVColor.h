#pragma once
#include <QColor>
#include <QString>

// Colour from a hexadecimal text: "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (the "#" optional).
// Alpha digits are read past and ignored; any other length, or no leading hex digit, gives black.
[[nodiscard]] QColor initWithColor(const QString& text);

// "#1D2636": the navigation controller's view and several pages.
[[nodiscard]] const QColor& darkBackgroundColor();
// "#FCECF1": a pale text and button-title colour.
[[nodiscard]] const QColor& paleTextColor();
