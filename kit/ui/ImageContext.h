#pragma once
#include "kit/core/Geometry.h"
#include "kit/ui/Image.h"

#include <QColor>
#include <QImage>
#include <memory>
#include <vector>

class QPainter;

namespace kit {

// An offscreen drawing context that ends in an Image, as the platform's image context:
//   ImageContext context({w, h}, /*opaque*/ true, /*scale*/ 1);
//   context.saveState(); context.drawLinearGradient(colors, start, end); context.restoreState();
//   Image image = context.image();
// A context of an empty or negative size cannot be opened: it draws nothing and gives a null image.
class ImageContext final {
public:
    ImageContext(Size size, bool opaque, double scale);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    [[nodiscard]] bool isValid() const { return painter != nullptr; }
    void saveState();
    void restoreState();
    // A linear gradient of the colours spread evenly from start to end (points), extended with
    // the end colours before the start and beyond the end. No colours: nothing is drawn.
    void drawLinearGradient(const std::vector<QColor>& colors, Point start, Point end);
    // What is drawn so far.
    [[nodiscard]] Image image() const;

private:
    QImage pixels;
    std::unique_ptr<QPainter> painter;
};

} // namespace kit
