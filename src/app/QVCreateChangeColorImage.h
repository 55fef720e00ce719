#pragma once
#include "kit/core/Geometry.h"
#include "kit/ui/Image.h"

#include <QColor>
#include <vector>

// Gradient pictures. Nothing in the application calls it yet.
class QVCreateChangeColorImage final {
public:
    // An opaque image of the size at scale 1 filled with a linear gradient of the colours, spread
    // evenly: type 1 top to bottom, 2 left to right, 4 bottom-left to top-right, any other
    // top-left to bottom-right. No colours: a black image; an empty size: a null image.
    [[nodiscard]] static kit::Image changeColorImageSize(kit::Size size, const std::vector<QColor>& colors,
                                                         int type);
};
