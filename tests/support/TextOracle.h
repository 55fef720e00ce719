#pragma once
#include "kit/core/Geometry.h"
#include "kit/text/Font.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

// Qt's layout of each whole paragraph, the reference Font is compared with: texts made from a
// seed out of every class of character the text layer meets, and what Qt makes of them.
namespace textoracle {

// A text from `seed`: words, scripts, emoji, marks, controls and line breaks of every kind, now and
// then a paragraph over a thousand characters long. The same text for the same seed.
[[nodiscard]] QString generated(std::uint32_t seed);

// A line as Qt breaks the text: where it starts and how long it is, its separator left out.
struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

// The lines of `text` (its line breaks as Font takes them: "\n" and "\r\n") as Qt lays out each
// whole paragraph at `width`, and the widest of them as Font measures a line.
struct Breaks {
    QList<Line> lines;
    QList<double> widths;
};
[[nodiscard]] Breaks qtBreaks(const kit::Font& font, const QString& text, double width);

// `text` drawn in `area` at the top of a `canvas`-sized picture on a grey ground, each paragraph's
// lines as Qt's layout of the whole paragraph draws them at the area's width (the last shown line
// of a cut text: the rest elided on one line), each `font.lineHeight()` below the one before.
[[nodiscard]] QImage qtDrawn(const kit::Font& font, const QString& text, const kit::Rect& area, Qt::Alignment alignment,
                             int maxLines, const QColor& color, QSize canvas);
// The same drawn by Font::drawText.
[[nodiscard]] QImage fontDrawn(const kit::Font& font, const QString& text, const kit::Rect& area,
                               Qt::Alignment alignment, int maxLines, const QColor& color, QSize canvas);

// Whether two pictures of text show the same glyphs in the same places, give or take a pixel to
// the side: a face that places glyphs on whole pixels may round a glyph of a line laid out on its
// own the other way from the same glyph in the whole paragraph.
[[nodiscard]] bool sameWithinAPixel(const QImage& a, const QImage& b);

// A readable form of `text` for a failure message: code points beyond ASCII as U+XXXX.
[[nodiscard]] QString spelled(const QString& text);

} // namespace textoracle
