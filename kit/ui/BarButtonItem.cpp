/*
 * Builds bar items through three factories, each filling a fresh shared item with one kind of
 * content and its action, and draws bar pictures in a tint.
 */
#include "kit/ui/BarButtonItem.h"

#include "kit/ui/View.h"

#include <QPainter>

namespace kit {

Image renderBarImage(const Image& image, ImageRenderingMode mode, const QColor& tint)
{
    if (image.isNull() || mode == ImageRenderingMode::AlwaysOriginal || !tint.isValid())
        return image;
    QImage tinted = image.toQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    // SourceIn keeps each pixel's alpha and replaces its colour with the tint, so a
    // half-transparent edge stays half covered; Automatic is tinted just as AlwaysTemplate is.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), tint);
    painter.end();
    return Image::fromQImage(tinted);
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(const Image& image, Style style, Action action, ImageRenderingMode mode)
{
    auto item = std::make_shared<BarButtonItem>();
    item->picture = image;
    item->itemStyle = style;
    item->action = std::move(action);
    item->mode = mode;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const QString& title, Style style, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->text = title;
    item->itemStyle = style;
    item->action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(View* view, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->custom = view;
    item->action = std::move(action);
    return item;
}

// custom is a QPointer, so a view deleted elsewhere reads back as null here.
View* BarButtonItem::customView() const { return custom.data(); }

} // namespace kit
