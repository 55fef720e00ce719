#include "Drawn.h"

#include <QImage>

#include <cstdlib>

namespace {
// Far above what a background gradient changes across an icon's width.
constexpr int kContrast = 48;
} // namespace

bool drawnIn(const QImage& picture, QRect area)
{
    area &= picture.rect();
    if (area.isEmpty())
        return false;
    const int ground = qGray(picture.pixel(area.topLeft()));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(qGray(picture.pixel(x, y)) - ground) > kContrast)
                return true;
    return false;
}
