#include "kit/ui/Label.h"

#include <QPainter>
#include <cmath>

namespace kit {

Label::Label(View* parent)
    : View(parent)
{
    setUserInteractionEnabled(false);
}

Label::Label(const Rect& frame, View* parent)
    : Label(parent)
{
    setFrame(frame);
}

void Label::setText(const QString& text)
{
    content = text;
    update();
}

void Label::setFont(const Font& font)
{
    textFont = font;
    update();
}

void Label::setTextColor(const QColor& textColor)
{
    color = textColor;
    update();
}

void Label::setTextAlignment(Qt::Alignment textAlignment)
{
    alignment = textAlignment;
    update();
}

void Label::setNumberOfLines(int count)
{
    lines = std::max(0, count);
    update();
}

Size Label::sizeThatFits(Size size) const
{
    const double width = size.width > 0 ? size.width : Font::kUnlimited;
    const double height = size.height > 0 ? size.height : Font::kUnlimited;
    const Rect r = textFont.boundingRect(content, {width, height}, lines);
    // Whole points, as the platform's label rounds its fitting size up.
    return {std::ceil(r.width), std::ceil(r.height)};
}

QString Label::accessibilityLabel() const
{
    const QString name = View::accessibilityLabel();
    return name.isEmpty() ? content : name;
}

void Label::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    if (content.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    applyTransform(painter);
    textFont.drawText(painter, content, bounds(), alignment, lines, color);
}

} // namespace kit
