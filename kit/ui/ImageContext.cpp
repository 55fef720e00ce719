/*
 * Paints offscreen into a QImage through a QPainter that lives as long as the context. The
 * constructor opens both only for a finite, positive size. When it did not, each drawing call does
 * nothing and image() gives a null image. image() copies the pixels, so the context can go on
 * drawing afterwards.
 */
#include "kit/ui/ImageContext.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace kit {

ImageContext::ImageContext(Size size, bool opaque, double scale)
{
    // Point sizes are multiplied by the scale and rounded up, so no part of the last point is cut
    // off: 10.2 points at scale 2 gives ceil(20.4) = 21 pixels.
    const int width = int(std::ceil(size.width * scale));
    const int height = int(std::ceil(size.height * scale));
    if (width <= 0 || height <= 0 || !std::isfinite(size.width) || !std::isfinite(size.height))
        return;
    pixels = QImage(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return;
    pixels.fill(opaque ? Qt::black : Qt::transparent);
    pixels.setDevicePixelRatio(scale);
    painter = std::make_unique<QPainter>(&pixels);
    painter->setRenderHint(QPainter::Antialiasing);
}

ImageContext::~ImageContext() = default;

void ImageContext::saveState()
{
    if (painter)
        painter->save();
}

void ImageContext::restoreState()
{
    if (painter)
        painter->restore();
}

void ImageContext::drawLinearGradient(const std::vector<QColor>& colors, Point start, Point end)
{
    if (!painter || colors.empty())
        return;
    QLinearGradient gradient(QPointF(start.x, start.y), QPointF(end.x, end.y));
    gradient.setSpread(QGradient::PadSpread);
    // Stops are evenly spaced: three colours sit at 0, 0.5 and 1. A single colour sits at 0, and
    // the pad spread then fills everything with it.
    const size_t last = colors.size() - 1;
    for (size_t i = 0; i <= last; ++i)
        gradient.setColorAt(last == 0 ? 0.0 : double(i) / double(last), colors[i]);
    const double scale = pixels.devicePixelRatio();
    // The painter works in points on an image with a pixel ratio, so the full rectangle is the
    // pixel size divided by that ratio.
    painter->fillRect(QRectF(0, 0, pixels.width() / scale, pixels.height() / scale), gradient);
}

Image ImageContext::image() const
{
    if (!painter)
        return {};
    QImage copy = pixels.copy();
    copy.setDevicePixelRatio(pixels.devicePixelRatio());
    return Image::fromQImage(copy);
}

} // namespace kit
