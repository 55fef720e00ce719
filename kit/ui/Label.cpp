/*
 * A View that paints its text either through Font::drawText or, when attributed runs are set,
 * through a QTextLayout with a format per run. Each setter stores its value and calls update(), so
 * the next paintEvent draws it. setText clears the runs, and setAttributedText replaces the plain
 * string with the attributed one's, so content always holds the text that is drawn, measured and
 * read aloud. sizeThatFits measures content with textFont and lines only, whatever fonts the runs
 * carry.
 */
#include "kit/ui/Label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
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
    attributed = {};
    update();
}

void Label::setAttributedText(const AttributedString& text)
{
    content = text.string;
    attributed = text;
    update();
}

void Label::drawAttributed(QPainter& painter) const
{
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : attributed.runs) {
        // Runs are clamped to the text: a run at 8 of length 10 on 12 characters becomes 8 to 12.
        // A run that starts past the end, or has a length of zero or less, is skipped.
        const int start = std::clamp(run.location, 0, int(content.size()));
        const int end = std::clamp(run.location + run.length, start, int(content.size()));
        if (end == start)
            continue;
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        if (run.font)
            range.format.setFont(run.font->toQt());
        if (run.color)
            range.format.setForeground(*run.color);
        formats << range;
    }
    QTextLayout layout(content, textFont.toQt());
    // Only the horizontal bits go to the layout; vertical centring comes from the draw offset
    // below.
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(formats);
    const double width = bounds().width;
    double height = 0;
    layout.beginLayout();
    // Every line is wrapped at the full bounds width and stacked below the last; numberOfLines is
    // not applied on this path.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, height});
        height += line.height();
    }
    layout.endLayout();
    painter.setPen(color);
    // A block taller than the bounds gets a negative offset and overflows top and bottom equally.
    layout.draw(&painter, {0, (bounds().height - height) / 2});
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
    // Negative counts become 0, which means as many lines as needed.
    lines = std::max(0, count);
    update();
}

Size Label::sizeThatFits(Size size) const
{
    // A zero or negative dimension is measured without a limit.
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
    // The view's own painting is done first, so an empty label still shows its background.
    if (content.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // What needs painting: a long text draws the lines in it, not all of them.
    painter.setClipRect(event->rect());
    applyTransform(painter);
    if (!attributed.runs.empty()) {
        drawAttributed(painter);
        return;
    }
    textFont.drawText(painter, content, bounds(), alignment, lines, color);
}

} // namespace kit
