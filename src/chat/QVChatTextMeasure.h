#pragma once
#include "kit/Geometry.h"

#include <QString>

// The bounding size of a chat text in the system font, wrapped at a width limit with unlimited
// height; safe on worker threads. Bubbles and the greeting are sized from it.
class QVChatTextMeasure final {
public:
    QVChatTextMeasure() = delete;
    [[nodiscard]] static kit::Size boundingSize(const QString& text, double maxWidth, double pointSize);
};
