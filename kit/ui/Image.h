#pragma once
#include "kit/core/Geometry.h"

#include <QImage>
#include <QString>
#include <memory>

class QPainter;
class QRectF;

namespace kit {

// A picture from the bundle, sized in points. Image::named("yuyin") looks the name up with
// Bundle::imagePath (svg, png, gif, jpg); a missing picture is a null image, never an error.
// Vector pictures are drawn when they are painted, at the size they are shown and the pixel
// ratio of the screen they are shown on: straight onto the screen the first time, and from the
// second paint at a size on into pixels kept for the next paints (copies of an image share
// them): a picture that is never shown, or shown once, costs no pixels.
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

    [[nodiscard]] bool isNull() const { return pixels.isNull() && !vector; }
    [[nodiscard]] Size size() const;
    // The pixels; a vector picture at its own size and the application's pixel ratio.
    [[nodiscard]] QImage toQImage() const;
    [[nodiscard]] Image resizableImageWithCapInsets(const EdgeInsets& insets) const;
    [[nodiscard]] EdgeInsets capInsets() const { return caps; }
    // The same insets on other pixels of the same size (a dimmed copy).
    [[nodiscard]] Image withPixels(const QImage& pixels) const;
    // Paints the picture over `target`: stretched whole, or in slices when it has cap insets.
    void drawInRect(QPainter& painter, const QRectF& target) const;
    // Paints the whole picture stretched over `target`, whatever its cap insets.
    void draw(QPainter& painter, const QRectF& target) const;
    // The file it came from (empty for images made in code); lets an animated GIF be played.
    [[nodiscard]] QString path() const { return file; }

    friend bool operator==(const Image& a, const Image& b)
    {
        if (a.vector || b.vector) // one file draws one picture
            return bool(a.vector) == bool(b.vector) && a.file == b.file && a.caps == b.caps;
        return a.file == b.file && a.caps == b.caps && a.pixels == b.pixels;
    }

private:
    class Vector;
    QImage pixels;
    std::shared_ptr<Vector> vector;
    QString file;
    EdgeInsets caps;
};

} // namespace kit
