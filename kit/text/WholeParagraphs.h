#pragma once
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

class QPainter;
class QTextLayout;

namespace kit {

// Qt's layout of a whole paragraph (QTextLayout), the reference every text is laid out and drawn
// by: its line breaks, glyphs, visual order and alignment, whatever the paragraph holds. Each
// paragraph reads in the direction Qt gives it from its first strong character.
//
// A huge paragraph (LineBreaker::kHugeParagraph) is given to Qt a window at a time instead: Qt's
// layout of a paragraph costs its length squared where it has no break opportunity for long (a
// megabyte of Arabic without spaces takes minutes), and a paragraph is drawn on the thread that
// paints. A window is laid out after the characters before it (`context`, a line of their own), led
// by the explicit formatting open before those and followed by what decides directions past it, in
// the paragraph's direction.
class WholeParagraphs final {
public:
    // What Qt is given: a paragraph (without its separator), or a window of a huge one.
    struct Span {
        QStringView text; // the context included
        qsizetype context = 0;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto; // the paragraph's
        // Characters that open again the embeddings, overrides and isolates open before the
        // context: given to Qt before it, on the context's line.
        QString openers;
        // What decides the direction after the window, and characters that close again the isolates
        // opened in it and closed past its end: given to Qt after it, on a line of their own.
        QString closers;
    };
    // The lines of `span` after its context at `width`: start (after the context), length and
    // width as Font measures it (the least width at which Qt lays the line out the same). False,
    // and nothing taken, when Qt would not start a line after the context.
    // With `kept`, a whole paragraph's layout (no context) is kept there with its lines and glyphs,
    // for drawKeptLine on one thread at a time.
    static bool breakLines(const QFont& font, const Span& span, double width,
                           const std::function<void(qsizetype start, qsizetype length, double width)>& take,
                           std::shared_ptr<QTextLayout>* kept = nullptr);
    // Draws line `index` (after the context) of `span` laid out at `width`, aligned within it as
    // `alignment` says (leading: on the right of a right-to-left paragraph), with the line's left
    // end at `origin`'s x and its baseline at `origin`'s y. The layout is kept for the next lines
    // this thread draws of it.
    static void drawLine(QPainter& painter, const QFont& font, const QString& fontKey, const Span& span, int index,
                         double width, Qt::Alignment alignment, QPointF origin);
    // Draws line `index` of a layout breakLines kept, as drawLine would at `width`, from the glyphs
    // Qt shaped when it broke it; on any thread, one thread at a time (`font` is this thread's).
    // False, and nothing drawn, where `alignment` is not the paragraph's leading one.
    static bool drawKeptLine(QPainter& painter, const QFont& font, QTextLayout& layout, int index, double width,
                             Qt::Alignment alignment, QPointF origin);
    // Draws `text` as Qt lays it out on one line in `direction`, aligned as drawLine aligns.
    static void drawOneLine(QPainter& painter, const QFont& font, const QString& text, double width,
                            Qt::Alignment alignment, QPointF origin, Qt::LayoutDirection direction);
};

} // namespace kit
