/*
 * Builds a gradient picture by choosing start and end points from the type, then drawing into an
 * opaque off-screen context at scale 1.
 */
#include "app/QVCreateChangeColorImage.h"

#include "kit/ui/ImageContext.h"

kit::Image QVCreateChangeColorImage::changeColorImageSize(kit::Size size, const std::vector<QColor>& colors,
                                                          int type)
{
    const double w = size.width;
    const double h = size.height;
    kit::Point start{0, 0};
    kit::Point end{w, h};
    // For a 100 by 40 image, type 2 runs from (0,20) to (100,20). An unknown type keeps the
    // diagonal from (0,0) to (100,40).
    switch (type) {
    case 1: start = {w / 2, 0}; end = {w / 2, h}; break;
    case 2: start = {0, h / 2}; end = {w, h / 2}; break;
    case 4: start = {0, h}; end = {w, 0}; break;
    default: break;
    }
    kit::ImageContext context(size, true, 1);
    context.saveState();
    context.drawLinearGradient(colors, start, end);
    kit::Image image = context.image();
    context.restoreState();
    return image;
}
