/*
 * Plain value types for points, sizes, edge insets and rectangles measured in floating-point
 * points. Each has memberwise equality and converts to Qt's floating-point types, and Rect adds
 * edge and centre accessors, a hit test, insetting and rounding to whole pixels.
 */
#pragma once
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <cmath>

namespace kit {

// Floating-point geometry in points, as the phone platform lays screens out.
struct Point final {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    [[nodiscard]] QPointF toQt() const { return {x, y}; }
};

struct Size final {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
    [[nodiscard]] QSizeF toQt() const { return {width, height}; }
};

struct EdgeInsets final {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect final {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;

    [[nodiscard]] Point origin() const { return {x, y}; }
    [[nodiscard]] Size size() const { return {width, height}; }
    [[nodiscard]] double minX() const { return x; }
    [[nodiscard]] double minY() const { return y; }
    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }
    [[nodiscard]] double midX() const { return x + width / 2; }
    [[nodiscard]] double midY() const { return y + height / 2; }
    // The test is half-open: a point on the left or top edge is inside, one at maxX or maxY is
    // not, so rectangles that abut never both contain it; a zero or negative size contains
    // nothing.
    [[nodiscard]] bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    [[nodiscard]] Rect inset(const EdgeInsets& e) const
    {
        // Left and right come off the width, top and bottom off the height; nothing clamps, so
        // insets larger than the rectangle give a negative width or height.
        return {x + e.left, y + e.top, width - e.left - e.right, height - e.top - e.bottom};
    }
    [[nodiscard]] QRectF toQt() const { return {x, y, width, height}; }
    // Whole pixels covering the rectangle's edges as closely as rounding allows.
    [[nodiscard]] QRect toPixels() const
    {
        const int left = int(std::lround(x));
        const int top = int(std::lround(y));
        // The edges are rounded rather than the size, so rectangles sharing an edge share it in
        // pixels too: x 0.4 and width 1.2 give left 0 and right lround(1.6) = 2, a width of 2,
        // where rounding the width alone would give 1.
        return {left, top, int(std::lround(maxX())) - left, int(std::lround(maxY())) - top};
    }
    [[nodiscard]] static Rect fromQt(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
};

} // namespace kit
