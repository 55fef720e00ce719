#pragma once
#include "kit/core/Geometry.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <memory>

class QPainter;

namespace kit {

// The system font: CJK and Latin families at a size in points and a weight.
//   Font::systemFont(14), Font::systemFont(15, Font::Weight::Medium)
//   font.boundingRect(text, {maxWidth, kUnlimited}) -> wrapped size, like the platform's
//     bounding-rect measurement with line-fragment-origin layout. Touches no widget, so it may
//     run on a worker thread.
//   Font::drawText(...) paints text laid out the same way (labels, button titles).
// Every line is lineHeight() tall with its baseline at baseline(): the phone system font's
// proportions, not those of the CJK family drawn here (which would make each line about a fifth
// taller). Text views use the same numbers, so a fitted label and a fitted input agree.
class Font final {
public:
    enum class Weight { Regular, Medium, Semibold, Bold };
    static constexpr double kUnlimited = 1e15;

    Font() = default;
    [[nodiscard]] static Font systemFont(double size, Weight weight = Weight::Regular);
    [[nodiscard]] static Font boldSystemFont(double size) { return systemFont(size, Weight::Bold); }

    [[nodiscard]] double pointSize() const { return size; }
    [[nodiscard]] Weight weight() const { return fontWeight; }
    [[nodiscard]] QFont toQt() const;
    // The families text is drawn in, for the user's first preferred language (read once).
    [[nodiscard]] static const QStringList& families();
    // A CJK language's face first (its punctuation and glyph forms: TC for Traditional Chinese,
    // SC otherwise), else a Latin one: Latin text then never opens the CJK face, which takes
    // milliseconds and a megabyte of memory to open.
    [[nodiscard]] static QStringList familiesFor(const QString& language);
    [[nodiscard]] double lineHeight() const;
    // Distance from a line's top to its baseline.
    [[nodiscard]] double baseline() const;

    // Size of `text` wrapped at `limit.width` (words, then characters), at most `maxLines` lines
    // (0: any number) and no taller than `limit.height`. Origin is (0, 0). Costs about linearly in
    // the lines it returns, whatever the text: a one-line measure of a long text breaks one line.
    [[nodiscard]] Rect boundingRect(const QString& text, Size limit, int maxLines = 0) const;

    // The lines of a long measured text, kept for as long as this lives (a row holds the lines of
    // the text it shows): a thread that measures or paints that text at that width, or at a
    // narrower one all its lines fit, takes them rather than breaking the text again, whatever
    // other texts have passed through its caches meanwhile. Made on any thread, used on any.
    class KeptLines final {
        friend class Font;
        std::shared_ptr<const void> lines;
    };
    // boundingRect, keeping the lines in `kept` (what it kept before is let go).
    [[nodiscard]] Rect boundingRect(const QString& text, Size limit, int maxLines, KeptLines& kept) const;

    // Breaks all of `text` at `width` on this thread (a worker's), and hands the lines to the next
    // thread that measures or paints that text, or a longer one it begins, at that width: a long
    // text is broken off the main thread, which then breaks at most what was added since.
    void breakAhead(const QString& text, double width) const;

    // Paints `text` inside `area` with the layout of boundingRect, each paragraph as Qt's layout of
    // the whole paragraph draws it (kit/text/WholeParagraphs.h); the block is centred vertically
    // (at the top with Qt::AlignTop), leading alignment is on the right of a right-to-left
    // paragraph, and a text cut by `maxLines` or by the area's height ends in an ellipsis. Lines
    // outside the painter's clip are not drawn.
    void drawText(QPainter& painter, const QString& text, const Rect& area, Qt::Alignment alignment,
                  int maxLines, const QColor& color) const;

    // What the line breaker has been given on this thread: characters in all, and the most at once.
    // Breaking costs about as much as the characters given, and a window's cost grows with its
    // length squared at worst (a run without spaces), so both stay in proportion to what is shown.
    // Short paragraphs broken before are known without it. And the characters of the paragraphs
    // (or windows) Qt laid out again only to draw them, where no layout of them was kept or
    // handed over.
    struct BreakStats {
        qint64 characters = 0;
        qsizetype longestPiece = 0;
        qint64 laidOutToDraw = 0;
    };
    [[nodiscard]] static BreakStats breakStatsOfThisThread();

    friend bool operator==(const Font& a, const Font& b) { return a.size == b.size && a.fontWeight == b.fontWeight; }

private:
    double size = 17;
    Weight fontWeight = Weight::Regular;
};

} // namespace kit
