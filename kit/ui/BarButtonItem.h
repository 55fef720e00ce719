#pragma once
#include "kit/ui/Image.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace kit {

class View;

// How a bar picture is drawn: as a template filled with the bar's tint (the default for bar
// items), or in its own colours.
enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

// The picture as a bar draws it: a template becomes the tint over the picture's opaque parts.
[[nodiscard]] Image renderBarImage(const Image& image, ImageRenderingMode mode, const QColor& tint);

// A button of a navigation bar: a picture or a title and an action.
class BarButtonItem final {
public:
    enum class Style { Plain, Done };
    using Action = std::function<void()>;

    [[nodiscard]] static std::shared_ptr<BarButtonItem> withImage(const Image& image, Style style, Action action,
                                                                  ImageRenderingMode mode = ImageRenderingMode::Automatic);
    [[nodiscard]] static std::shared_ptr<BarButtonItem> withTitle(const QString& title, Style style, Action action);
    // A view of the screen's own in the item's place, taking its own touches; the bar shows it
    // while the item is shown and then gives it back (the screen keeps owning it). `action` is
    // what trigger() runs.
    [[nodiscard]] static std::shared_ptr<BarButtonItem> withCustomView(View* view, Action action = {});

    [[nodiscard]] const Image& image() const { return picture; }
    [[nodiscard]] ImageRenderingMode renderingMode() const { return mode; }
    [[nodiscard]] const QString& title() const { return text; }
    [[nodiscard]] Style style() const { return itemStyle; }
    [[nodiscard]] View* customView() const;
    // An invalid colour takes the bar's tint.
    [[nodiscard]] const QColor& tintColor() const { return tint; }
    void setTintColor(const QColor& color) { tint = color; }
    void trigger() const
    {
        if (action)
            action();
    }

private:
    Image picture;
    ImageRenderingMode mode = ImageRenderingMode::Automatic;
    QString text;
    Style itemStyle = Style::Plain;
    QColor tint;
    Action action;
    QPointer<View> custom;
};

} // namespace kit
