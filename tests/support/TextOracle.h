#pragma once
#include "kit/core/Geometry.h"
#include "kit/text/Font.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

// Qt's layout of each whole paragraph, the reference the text layer is compared with: texts made
// from a seed out of every class of character the text layer meets, and what plain QTextLayout
// makes of them. Nothing here calls the text layer: the faces, the line height and the width a
// line is measured at are stated here from the README and Qt's own figures.
namespace textoracle {

// A text from `seed`: words, scripts, emoji and other pictographs (joined too), marks, controls,
// explicit directional formatting and line breaks of every kind, now and then a paragraph past
// 4,096 or 8,192 characters or, rarely, past 16,384 with an embedding or override open across it,
// and (`acrossWindowsToo`) now and then bracket pairs around hundreds of characters, paragraph
// separators and long runs of Greek accents in it. The same text for the same seed.
[[nodiscard]] QString generated(std::uint32_t seed, bool acrossWindowsToo = true);

// The sizes the application's texts are drawn at, and its weights.
[[nodiscard]] const QList<double>& applicationSizes();
[[nodiscard]] const QList<kit::Font::Weight>& weights();
[[nodiscard]] QString weightName(kit::Font::Weight weight);

// The face Font promises for a size and weight: the README's families for the first preferred
// language, the size in whole pixels, the weight.
[[nodiscard]] QFont qtFont(double size, kit::Font::Weight weight);
// The phone system font's proportions every line is drawn at: 1.2 times the size in whole pixels,
// the baseline at four fifths of it.
[[nodiscard]] double lineHeight(double size);
[[nodiscard]] double baseline(double size);

// A line as Qt breaks the text: where it starts, how long it is (its separator left out), and the
// width it is measured at (see qtLines).
struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    double width = 0;
};

// The lines of `text` (its line breaks as Font takes them: "\n" and "\r\n") as Qt lays out each
// whole paragraph at `width`. A line is measured at the least width, in 64ths of a pixel, at which
// Qt lays it out again the same: its natural width, plus the ink of its last glyph past its
// advance that Qt's line breaker counts, plus whatever more Qt needs to keep a line whose words
// read in both directions whole. A line that overflows the width is measured at the width, but a
// single cluster wider than it, which keeps its natural width.
// Without `measured`, the lines alone (widths 0), at less cost.
[[nodiscard]] QList<Line> qtLines(const QFont& font, const QString& text, double width, bool measured = true);

// qtLines in the face Font promises for `font`'s size and weight, the lines alone.
struct Breaks {
    QList<Line> lines;
};
[[nodiscard]] Breaks qtBreaks(const kit::Font& font, const QString& text, double width);

// `text` with its line breaks as Font takes them ("\n" and "\r\n") as line separators: what the
// lines' starts count in.
[[nodiscard]] QString normalised(const QString& text);

// `text` drawn in `area` at the top of a `canvas`-sized picture on a grey ground, each paragraph's
// lines as Qt's layout of the whole paragraph draws them at the area's width (the last shown line
// of a cut text: the rest elided on one line, after the explicit formatting its paragraph opened
// before it and in that paragraph's direction), each lineHeight(size) below the one before.
[[nodiscard]] QImage qtDrawn(const QFont& font, double size, const QString& text, const kit::Rect& area,
                             Qt::Alignment alignment, int maxLines, const QColor& color, QSize canvas);

// How two pictures of the same lines differ, line by line (line i of `lines` between top + i *
// height and the next), empty when they do not: every line must be drawn exactly as Qt draws it.
// A differing line is named shifted where moving it sideways matches much better.
[[nodiscard]] QString pictureDifference(const QImage& drawn, const QImage& expected, double top, double height,
                                        qsizetype lines);

// A readable form of `text` for a failure message: code points beyond ASCII as <XXXX>.
[[nodiscard]] QString spelled(const QString& text);

} // namespace textoracle
