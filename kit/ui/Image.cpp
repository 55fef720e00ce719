#include "kit/ui/Image.h"

#include "kit/core/Bundle.h"
#include "kit/core/Log.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit {

// A parsed vector picture and the last few pixel sizes it was drawn at.
class Image::Vector final {
public:
    explicit Vector(const QString& path) : renderer(path) {}

    [[nodiscard]] bool isValid() const { return renderer.isValid(); }
    [[nodiscard]] Size size() const
    {
        const QSize natural = renderer.defaultSize();
        return {double(natural.width()), double(natural.height())};
    }

    [[nodiscard]] QImage pixels(QSize pixelSize, double ratio)
    {
        constexpr int kLargestSide = 8192;
        pixelSize = pixelSize.boundedTo({kLargestSide, kLargestSide}).expandedTo({1, 1});
        std::lock_guard lock(mutex);
        const Sight sight{pixelSize, ratio};
        for (auto it = drawn.begin(); it != drawn.end(); ++it) {
            if (Sight::of(*it) == sight) {
                std::rotate(drawn.begin(), it, it + 1);
                return drawn.front();
            }
        }
        QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(), QSizeF(pixelSize)));
        painter.end();
        // An opaque picture (a screen's background) is copied when painted rather than blended
        // pixel by pixel: the whole window's worth on every frame.
        if (isOpaque(image))
            image.reinterpretAsFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        drawn.insert(drawn.begin(), image);
        if (drawn.size() > kKept)
            drawn.pop_back();
        return image;
    }

    // The first time the picture is shown at a pixel size it is drawn straight onto the device,
    // and false is returned from then on. Most pictures of a launch's first frame are painted
    // once: pixels of their own (a megabyte for a full-screen one, each page of it mapped fresh)
    // are kept only for one painted again.
    bool drawFirstSight(QPainter& painter, const QRectF& target, QSize pixelSize, double ratio)
    {
        std::lock_guard lock(mutex);
        const Sight sight{pixelSize, ratio};
        const auto kept = [&](const QImage& image) { return Sight::of(image) == sight; };
        if (std::any_of(drawn.begin(), drawn.end(), kept) || std::find(seen.begin(), seen.end(), sight) != seen.end())
            return false;
        seen.insert(seen.begin(), sight);
        if (seen.size() > kKept)
            seen.pop_back();
        renderer.render(&painter, target);
        return true;
    }

private:
    [[nodiscard]] static bool isOpaque(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            if (!std::all_of(row, row + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
                return false;
        }
        return true;
    }

    // A pixel size at a pixel ratio: what the picture is drawn at.
    struct Sight {
        QSize size;
        double ratio = 1;
        static Sight of(const QImage& image) { return {image.size(), image.devicePixelRatio()}; }
        friend bool operator==(const Sight& a, const Sight& b) { return a.size == b.size && a.ratio == b.ratio; }
    };
    // A picture is shown at one or two sizes; more are drawn again when asked for.
    static constexpr size_t kKept = 3;
    std::mutex mutex;
    QSvgRenderer renderer;
    std::vector<QImage> drawn;
    std::vector<Sight> seen;
};

namespace {

// The pixel ratio of the application's screens (the highest of them), for pixels asked for
// without a place to paint them.
double applicationPixelRatio()
{
    return qGuiApp ? std::max(1.0, qGuiApp->devicePixelRatio()) : 1.0;
}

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

// The one opaque colour of a slice of `source`, if it has one. A bubble's middle is one colour
// stretched over most of the bubble: filling it costs a fraction of scaling it, to the same pixels.
// Told once per picture and slice (a few pictures are drawn as slices).
std::optional<QRgb> opaqueColourOf(const QImage& source, const QRect& slice)
{
    constexpr int kKnownSlices = 256;
    using Key = std::pair<qint64, QRect>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            return qHashMulti(0, k.first, k.second.x(), k.second.y(), k.second.width(), k.second.height());
        }
    };
    static std::unordered_map<Key, std::optional<QRgb>, KeyHash> known; // painting is on the main thread
    const Key key{source.cacheKey(), slice};
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    if (known.size() >= kKnownSlices)
        known.clear();
    std::optional<QRgb> colour;
    const QImage pixels = source.format() == QImage::Format_ARGB32_Premultiplied
                              ? source
                              : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect inside = slice & pixels.rect();
    if (!inside.isEmpty() && inside == slice) {
        colour = reinterpret_cast<const QRgb*>(pixels.constScanLine(inside.top()))[inside.left()];
        for (int y = inside.top(); y <= inside.bottom() && colour; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (row[x] != *colour) {
                    colour.reset();
                    break;
                }
            }
        }
        if (colour && qAlpha(*colour) != 255)
            colour.reset();
    }
    return known.emplace(key, colour).first->second;
}
} // namespace

Image Image::named(const QString& name)
{
    // Screens ask for the same few pictures over and over (every cell), so keep them. Never
    // destroyed: freeing the pictures at exit would only make quitting slower.
    static auto& cache = *new QHash<QString, Image>;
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
        auto vector = std::make_shared<Vector>(path);
        if (!vector->isValid() || vector->size().width <= 0 || vector->size().height <= 0)
            return image;
        image.vector = std::move(vector);
    } else {
        QImageReader reader(path);
        image.pixels = reader.read();
    }
    if (!image.isNull())
        image.file = path;
    return image;
}

Image Image::fromQImage(const QImage& pixels)
{
    Image image;
    image.pixels = pixels;
    return image;
}

QImage Image::toQImage() const
{
    if (!vector)
        return pixels;
    const double ratio = applicationPixelRatio();
    const Size natural = vector->size();
    return vector->pixels(QSize(int(std::ceil(natural.width * ratio)), int(std::ceil(natural.height * ratio))), ratio);
}

Size Image::size() const
{
    if (vector)
        return vector->size();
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
    image.vector.reset();
    image.file.clear();
    return image;
}

void Image::draw(QPainter& painter, const QRectF& target) const
{
    if (isNull() || target.isEmpty())
        return;
    if (!vector) {
        painter.drawImage(target, pixels);
        return;
    }
    // As many pixels as the target covers on the device (its pixel ratio and any scaling).
    const QSizeF covered = painter.deviceTransform().mapRect(target).size();
    const double ratio = covered.width() / target.width();
    const QSize pixelSize(qRound(covered.width()), qRound(covered.height()));
    // Drawn shapes by shape under a see-through painter, overlaps would show through each other.
    const bool plain = painter.opacity() >= 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (plain && vector->drawFirstSight(painter, target, pixelSize, ratio))
        return;
    painter.drawImage(target, vector->pixels(pixelSize, ratio));
}

void Image::drawInRect(QPainter& painter, const QRectF& target) const
{
    if (isNull() || target.isEmpty())
        return;
    if (caps == EdgeInsets{}) {
        draw(painter, target);
        return;
    }
    const QImage source = toQImage();
    // Caps wider or taller than the target shrink together, so opposite corners never overlap.
    const double sx = std::min(1.0, target.width() / std::max(1e-9, caps.left + caps.right));
    const double sy = std::min(1.0, target.height() / std::max(1e-9, caps.top + caps.bottom));
    // Slice edges on whole points, so neighbouring slices meet without a seam.
    const double xs[4] = {target.left(), std::round(target.left() + caps.left * sx),
                          std::round(target.right() - caps.right * sx), target.right()};
    const double ys[4] = {target.top(), std::round(target.top() + caps.top * sy),
                          std::round(target.bottom() - caps.bottom * sy), target.bottom()};
    const double ratio = source.devicePixelRatio();
    const double pxs[4] = {0, caps.left * ratio, source.width() - caps.right * ratio, double(source.width())};
    const double pys[4] = {0, caps.top * ratio, source.height() - caps.bottom * ratio, double(source.height())};
    // A slice filled with its colour covers the pixels the stretched slice does only on whole device pixels.
    const QTransform device = painter.deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx())
                             && device.dy() == std::round(device.dy());
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF to(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF from(QPointF(pxs[col], pys[row]), QPointF(pxs[col + 1], pys[row + 1]));
            if (to.width() <= 0 || to.height() <= 0 || from.width() <= 0 || from.height() <= 0)
                continue;
            if (wholePixels && from == QRectF(from.toRect()) && to == QRectF(to.toRect())) {
                if (const std::optional<QRgb> colour = opaqueColourOf(source, from.toRect())) {
                    painter.fillRect(to, QColor::fromRgb(*colour));
                    continue;
                }
            }
            painter.drawImage(to, source, from);
        }
    }
}

} // namespace kit
