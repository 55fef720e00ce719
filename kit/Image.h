#pragma once
#include "kit/Geometry.h"

#include <QImage>
#include <QString>

namespace kit {

// A picture from the bundle, sized in points. Image::named("yuyin") looks the name up with
// Bundle::imagePath (svg, png, gif, jpg); a missing picture is a null image, never an error.
// Vector pictures are rendered at twice their size so they stay sharp when scaled.
class Image final {
public:
    Image() = default;
    [[nodiscard]] static Image named(const QString& name);
    [[nodiscard]] static Image fromFile(const QString& path);
    [[nodiscard]] static Image fromQImage(const QImage& image);

    [[nodiscard]] bool isNull() const { return pixels.isNull(); }
    [[nodiscard]] Size size() const;
    [[nodiscard]] const QImage& toQImage() const { return pixels; }
    // The file it came from (empty for images made in code); lets an animated GIF be played.
    [[nodiscard]] QString path() const { return file; }

    friend bool operator==(const Image& a, const Image& b) { return a.file == b.file && a.pixels == b.pixels; }

private:
    QImage pixels;
    QString file;
};

} // namespace kit
