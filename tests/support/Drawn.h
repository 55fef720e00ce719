#pragma once
#include <QRect>

class QImage;

// Whether something stands out in `area` of a picture of a window: a pixel whose grey level
// differs clearly from the area's first one (text or an icon on a plain or gently shaded ground).
[[nodiscard]] bool drawnIn(const QImage& picture, QRect area);
