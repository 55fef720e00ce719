/*
 * Turns bundle pictures and files into Image values sized in points. named resolves a name through
 * the main bundle and caches the result. fromFile either renders an SVG at twice its natural size
 * with a device pixel ratio of 2 or decodes a bitmap with QImageReader. size divides pixels by
 * that ratio.
 */
#include "kit/Image.h"

#include "kit/Bundle.h"
#include "kit/Log.h"

#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace kit {

Image Image::named(const QString& name)
{
    // Screens ask for the same few pictures over and over (every cell), so keep them.
    static QHash<QString, Image> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    const QString path = Bundle::mainBundle().imagePath(name);
    Image image = path.isEmpty() ? Image() : fromFile(path);
    if (image.isNull())
        qCDebug(lcKit) << "no picture named" << name;
    cache.insert(name, image);
    return image;
}

Image Image::fromFile(const QString& path)
{
    Image image;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return image;
        const QSize natural = renderer.defaultSize();
        // A 24×24 SVG is rendered into 48×48 pixels with ratio 2, so size() still reports 24×24.
        QImage pixels(natural * 2, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        renderer.render(&painter);
        painter.end();
        pixels.setDevicePixelRatio(2);
        image.pixels = pixels;
    } else {
        QImageReader reader(path);
        image.pixels = reader.read();
    }
    // The path is recorded only when pixels were produced, so a failed load has an empty path like
    // an image made in code.
    if (!image.pixels.isNull())
        image.file = path;
    return image;
}

Image Image::fromQImage(const QImage& pixels)
{
    Image image;
    image.pixels = pixels;
    return image;
}

Size Image::size() const
{
    const double ratio = pixels.devicePixelRatio();
    return {pixels.width() / ratio, pixels.height() / ratio};
}

} // namespace kit
