#pragma once
#include "kit/core/Geometry.h"

#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace kit {

// A picture from the bundle, sized in points. Image::named("yuyin") looks the name up with
// Bundle::imagePath (svg, png, gif, jpg); a missing picture is a null image, never an error.
// Vector pictures are rendered at twice their size so they stay sharp when scaled.
// Cap insets (resizableImageWithCapInsets) make a picture stretch in slices: the corners keep
// their size, the edges stretch along their length and the middle both ways, so rounded corners
// and tails keep their shape at any size. A bundle picture gets the cap insets declared for its
// name in images/slicing.json ({"you": [top, left, bottom, right]}), as an asset catalog does.
class Image final {
public:
    Image() = default;
    [[nodiscard]] static Image named(const QString& name);
    [[nodiscard]] static Image fromFile(const QString& path);
    [[nodiscard]] static Image fromQImage(const QImage& image);

    [[nodiscard]] bool isNull() const { return pixels.isNull(); }
    [[nodiscard]] Size size() const;
    [[nodiscard]] const QImage& toQImage() const { return pixels; }
    [[nodiscard]] Image resizableImageWithCapInsets(const EdgeInsets& insets) const;
    [[nodiscard]] EdgeInsets capInsets() const { return caps; }
    // The same insets on other pixels of the same size (a dimmed copy).
    [[nodiscard]] Image withPixels(const QImage& pixels) const;
    // Paints the picture over `target`: stretched whole, or in slices when it has cap insets.
    void drawInRect(QPainter& painter, const QRectF& target) const;
    // The file it came from (empty for images made in code); lets an animated GIF be played.
    [[nodiscard]] QString path() const { return file; }

    friend bool operator==(const Image& a, const Image& b)
    {
        return a.file == b.file && a.caps == b.caps && a.pixels == b.pixels;
    }

private:
    QImage pixels;
    QString file;
    EdgeInsets caps;
};

} // namespace kit
