#pragma once
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <functional>

class QPainter;

namespace kit {

// Qt's layout of a whole paragraph (QTextLayout), the reference every text is laid out and drawn
// by: its line breaks, glyphs, visual order and alignment, whatever the paragraph holds. Each
// paragraph reads in the direction Qt gives it from its first strong character.
class WholeParagraphs final {
public:
    // The lines of `paragraph` (without its separator) at `width`: start, length and width as
    // Font measures it (LineBreaker::lineWidth).
    static void breakLines(const QFont& font, QStringView paragraph, double width,
                           const std::function<void(qsizetype start, qsizetype length, double width)>& take);
    // Draws line `index` of `paragraph` laid out whole at `width`, aligned within it as
    // `alignment` says (leading: on the right of a right-to-left paragraph), with the line's left
    // end at `origin`'s x and its baseline at `origin`'s y. The layout is kept for the next lines
    // this thread draws of it.
    static void drawLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView paragraph,
                         int index, double width, Qt::Alignment alignment, QPointF origin);
    // Draws `text` as Qt lays it out on one line, aligned as drawLine aligns.
    static void drawOneLine(QPainter& painter, const QFont& font, const QString& text, double width,
                            Qt::Alignment alignment, QPointF origin);
};

} // namespace kit
