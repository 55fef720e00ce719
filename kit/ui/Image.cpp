#include "kit/ui/Image.h"

#include "kit/core/Bundle.h"
#include "kit/core/Log.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Cap insets the bundle declares for its pictures, read once; a damaged file declares none.
EdgeInsets declaredCapInsets(const QString& name)
{
    static const QHash<QString, EdgeInsets> declared = [] {
        QHash<QString, EdgeInsets> out;
        QFile file(Bundle::mainBundle().pathForResource(QStringLiteral("images/slicing"), QStringLiteral("json")));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonArray v = it.value().toArray();
            if (v.size() == 4)
                out.insert(it.key(), {v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble()});
            else
                qCDebug(lcKit) << "ignoring slicing of" << it.key();
        }
        return out;
    }();
    return declared.value(name);
}
} // namespace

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
    else if (const EdgeInsets caps = declaredCapInsets(name); caps != EdgeInsets{})
        image = image.resizableImageWithCapInsets(caps);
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

Image Image::resizableImageWithCapInsets(const EdgeInsets& insets) const
{
    Image image = *this;
    const Size natural = size();
    // Caps stay inside the picture: a cap past the far edge would slice nothing sensible.
    const double left = std::clamp(insets.left, 0.0, natural.width);
    const double top = std::clamp(insets.top, 0.0, natural.height);
    image.caps = {top, left, std::clamp(insets.bottom, 0.0, natural.height - top),
                  std::clamp(insets.right, 0.0, natural.width - left)};
    return image;
}

Image Image::withPixels(const QImage& newPixels) const
{
    Image image = *this;
    image.pixels = newPixels;
    image.file.clear();
    return image;
}

void Image::drawInRect(QPainter& painter, const QRectF& target) const
{
    if (pixels.isNull() || target.isEmpty())
        return;
    if (caps == EdgeInsets{}) {
        painter.drawImage(target, pixels);
        return;
    }
    // Caps wider or taller than the target shrink together, so opposite corners never overlap.
    const double sx = std::min(1.0, target.width() / std::max(1e-9, caps.left + caps.right));
    const double sy = std::min(1.0, target.height() / std::max(1e-9, caps.top + caps.bottom));
    // Slice edges on whole points, so neighbouring slices meet without a seam.
    const double xs[4] = {target.left(), std::round(target.left() + caps.left * sx),
                          std::round(target.right() - caps.right * sx), target.right()};
    const double ys[4] = {target.top(), std::round(target.top() + caps.top * sy),
                          std::round(target.bottom() - caps.bottom * sy), target.bottom()};
    const double ratio = pixels.devicePixelRatio();
    const double pxs[4] = {0, caps.left * ratio, pixels.width() - caps.right * ratio, double(pixels.width())};
    const double pys[4] = {0, caps.top * ratio, pixels.height() - caps.bottom * ratio, double(pixels.height())};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF to(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF from(QPointF(pxs[col], pys[row]), QPointF(pxs[col + 1], pys[row + 1]));
            if (to.width() > 0 && to.height() > 0 && from.width() > 0 && from.height() > 0)
                painter.drawImage(to, pixels, from);
        }
    }
}

} // namespace kit
