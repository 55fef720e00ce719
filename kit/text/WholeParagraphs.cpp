#include "kit/text/WholeParagraphs.h"

#include "kit/text/LineBreaker.h"

#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <memory>

namespace kit {

namespace {
// A paragraph's lines as Qt breaks them: the direction from its first strong character.
QTextOption paragraphOption(Qt::TextFlag wrap, Qt::Alignment alignment, QStringView paragraph)
{
    // Leading alignment is on the right of a right-to-left paragraph, as a text input aligns it
    // (Qt's layout itself never turns an alignment round); an explicit right or centre stays.
    Qt::Alignment qt = paragraph.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    if (alignment & Qt::AlignHCenter)
        qt = Qt::AlignHCenter;
    else if (alignment & Qt::AlignRight)
        qt = Qt::AlignRight | Qt::AlignAbsolute;
    QTextOption option(qt);
    option.setWrapMode(wrap == Qt::TextWordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    return option;
}

double lineWidthLimit(double width) { return std::max(0.0, width); }

// Paragraphs laid out for drawing on this thread, by font, width, alignment and text.
constexpr qsizetype kDrawnCharacters = 1 << 20; // forgotten all at once past this many
struct Drawn {
    QHash<QString, std::shared_ptr<QTextLayout>> layouts;
    qsizetype characters = 0;
};

QTextLayout& laidOutForDrawing(const QFont& font, const QString& fontKey, QStringView paragraph, double width,
                               Qt::Alignment alignment)
{
    thread_local Drawn drawn;
    QString key = fontKey;
    key += QChar(0);
    key += QString::number(width, 'g', 17);
    key += QChar(0);
    key += QString::number(int(alignment & Qt::AlignHorizontal_Mask));
    key += QChar(0);
    key += paragraph;
    if (const auto found = drawn.layouts.constFind(key); found != drawn.layouts.constEnd())
        return **found;
    if (drawn.characters + paragraph.size() > kDrawnCharacters) {
        drawn.layouts.clear();
        drawn.characters = 0;
    }
    auto layout = std::make_shared<QTextLayout>(paragraph.toString(), font);
    layout->setTextOption(paragraphOption(Qt::TextWordWrap, alignment, paragraph));
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(lineWidthLimit(width));
    layout->endLayout();
    drawn.characters += paragraph.size();
    return **drawn.layouts.insert(key, std::move(layout));
}

void draw(QPainter& painter, const QTextLine& line, QPointF origin)
{
    line.draw(&painter, QPointF(origin.x(), origin.y() - line.y() - line.ascent()));
}
} // namespace

void WholeParagraphs::breakLines(const QFont& font, QStringView paragraph, double width,
                                 const std::function<void(qsizetype, qsizetype, double)>& take)
{
    if (paragraph.isEmpty()) {
        take(0, 0, 0);
        return;
    }
    QTextLayout layout(paragraph.toString(), font);
    layout.setTextOption(paragraphOption(Qt::TextWordWrap, Qt::AlignLeft, paragraph));
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        const double kept = LineBreaker::keptWidth(line, paragraph, lineWidthLimit(width));
        take(line.textStart(), line.textLength(), kept);
    }
    layout.endLayout();
}

void WholeParagraphs::drawLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView paragraph,
                               int index, double width, Qt::Alignment alignment, QPointF origin)
{
    if (paragraph.isEmpty())
        return;
    QTextLayout& layout = laidOutForDrawing(font, fontKey, paragraph, width, alignment);
    if (index >= 0 && index < layout.lineCount())
        draw(painter, layout.lineAt(index), origin);
}

void WholeParagraphs::drawOneLine(QPainter& painter, const QFont& font, const QString& text, double width,
                                  Qt::Alignment alignment, QPointF origin)
{
    if (text.isEmpty())
        return;
    QTextLayout layout(text, font);
    layout.setTextOption(paragraphOption(Qt::TextSingleLine, alignment, text));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(lineWidthLimit(width));
    layout.endLayout();
    draw(painter, line, origin);
}

} // namespace kit
