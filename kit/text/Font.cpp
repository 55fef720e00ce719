#include "kit/text/Font.h"

#include "kit/core/Locale.h"
#include "kit/text/EmojiPictures.h"
#include "kit/text/FontWarmUp.h"
#include "kit/text/LineBreaker.h"
#include "kit/text/ParagraphPath.h"
#include "kit/text/WholeParagraphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kit {

namespace {
// The phone's system font: ascender 0.95 and descender 0.24 of the size. The baseline sits at
// four fifths of the line, where a text document places it for a fixed line height; CJK glyphs
// (0.88 above the baseline, 0.12 below) and Latin descenders stay inside the line.
constexpr double kLineHeightFactor = 1.2;
constexpr double kBaselineShare = 0.8;

using LaidLine = LineBreaker::LaidLine;

// Characters of a cut text's rest elided at first, doubled until they reach past the width.
constexpr qsizetype kElidedAtFirst = 128;

// The last line of a cut text: the rest of the text from that line on, on one line, elided at
// `width`. Only as much of the rest as can reach past the width is elided, however long it is,
// unless what follows holds what Qt's eliding keeps from the part it cuts off (directional marks
// and formatting, U+FEFF). Its line separators are spaces there, and so is U+009C, which Qt's
// eliding takes for the end of a text's first variant.
QString elidedRest(const QFontMetricsF& metrics, const QString& text, const LaidLine& line, double width)
{
    const auto formatting = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
    };
    qsizetype length = line.length + kElidedAtFirst;
    for (;;) {
        const bool whole = line.start + length >= text.size();
        QString rest = text.mid(line.start, length)
                           .replace(QChar::LineSeparator, QLatin1Char(' '))
                           .replace(QChar(0x9C), QLatin1Char(' '));
        if (!whole && metrics.horizontalAdvance(rest) > width) {
            const QStringView after = QStringView(text).mid(line.start + length);
            if (std::none_of(after.begin(), after.end(), formatting))
                return metrics.elidedText(rest, Qt::ElideRight, width);
            length = text.size() - line.start;
            continue;
        }
        if (whole)
            return metrics.elidedText(rest, Qt::ElideRight, width);
        length *= 2;
    }
}

// The letter a line of `line`'s paragraph in `text` is laid out beside when it has none
// (ParagraphPath::scriptCarrier). Kept for the last paragraph on each thread: every drawn line of a
// paragraph without letters asks again, and finding none reads the whole paragraph.
QString paragraphLetter(const QString& text, const LaidLine& line)
{
    thread_local QString lastText; // holding it keeps its buffer from serving another text
    thread_local qsizetype lastParagraph = -1;
    thread_local QString letter;
    if (!lastText.isSharedWith(text) || lastText.size() != text.size() || lastParagraph != line.paragraph) {
        lastText = text;
        lastParagraph = line.paragraph;
        letter = ParagraphPath::scriptCarrier(QStringView(text).mid(line.paragraph, line.paragraphEnd - line.paragraph));
    }
    return letter;
}

// `line` (`length` characters of it, its separator and the spaces it ends in left out) laid out as
// the last line of `layout`, after the characters before it in its paragraph
// (LineBreaker::contextBefore), aligned in `width` as Qt aligns it; false when it is empty.
bool layOutWithContext(QTextLayout& layout, const QFont& font, const QString& text, const LaidLine& line,
                       qsizetype length, Qt::Alignment alignment, double width)
{
    if (length <= 0)
        return false;
    // `context` characters before the line and `after` after it (the one whose kerning with the
    // line's last glyph counts in the paragraph); false when Qt would not cut the line there.
    // A line without letters takes its paragraph's script from a letter on a line before it, unless
    // its context has one.
    const QString letter = ParagraphPath::firstLetter(QStringView(text).mid(line.start, length)) >= 0
                               ? QString()
                               : paragraphLetter(text, line);
    const auto attempt = [&](qsizetype context, qsizetype after) {
        const QStringView laid = QStringView(text).mid(line.start - context, length + context + after);
        QString carrier;
        if (!letter.isEmpty() && ParagraphPath::firstLetter(laid) < 0)
            carrier = letter + QChar(QChar::LineSeparator);
        layout.setText(carrier + laid.toString());
        layout.setFont(font);
        // The context's line is cut where the line starts, inside a word too.
        QTextOption option(alignment | Qt::AlignAbsolute);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        if ((!carrier.isEmpty() && !LineBreaker::firstLineOf(layout, carrier.size()))
            || (context > 0 && !LineBreaker::firstLineOf(layout, context))) {
            layout.endLayout();
            return false;
        }
        QTextLine shown = layout.createLine();
        // Qt counts glyphs: as many as make the line's characters, aligned in `width`.
        for (qsizetype columns = length; shown.isValid() && columns > 0; --columns) {
            shown.setNumColumns(int(columns), width);
            if (shown.textLength() <= length)
                break;
        }
        layout.endLayout();
        return shown.isValid() && shown.textLength() == length;
    };
    const qsizetype after = line.start + length < line.paragraphEnd ? 1 : 0;
    for (qsizetype context = LineBreaker::contextBefore(text, line.paragraph, line.start); context >= 0; --context) {
        if (attempt(context, after) || (after > 0 && attempt(context, 0)))
            return true;
    }
    return false;
}
} // namespace

QStringList Font::familiesFor(const QString& language)
{
    const bool cjkFirst = language.startsWith(QLatin1String("zh")) || language.startsWith(QLatin1String("ja")) ||
                          language.startsWith(QLatin1String("ko"));
    // Traditional Chinese as the interface language is told from Simplified (its punctuation sits
    // centred in the TC face); the two are faces of one font file, so either opens at the same cost.
    const bool traditional =
        !language.contains(QLatin1String("zh-Hans")) && language.contains(QLatin1String("zh-Hant"));
    const QString cjk = traditional ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC");
    const QString latin = QStringLiteral("Open Sans");
    // Emoji last: the colour font also has digits and "#", which the text fonts draw.
    return {cjkFirst ? cjk : latin, cjkFirst ? latin : cjk, QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Color Emoji")};
}

const QStringList& Font::families()
{
    static const QStringList list = familiesFor(Locale::preferredLanguages().value(0));
    return list;
}

Font Font::systemFont(double size, Weight weight)
{
    Font font;
    font.size = size;
    font.fontWeight = weight;
    return font;
}

QFont Font::toQt() const
{
    FontWarmUp::beforeFirstFont();
    QFont font;
    font.setFamilies(families());
    // One point is one pixel of the phone-sized window.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    switch (fontWeight) {
    case Weight::Regular: font.setWeight(QFont::Normal); break;
    case Weight::Medium: font.setWeight(QFont::Medium); break;
    case Weight::Semibold: font.setWeight(QFont::DemiBold); break;
    case Weight::Bold: font.setWeight(QFont::Bold); break;
    }
    return font;
}

double Font::lineHeight() const { return std::max(1.0, double(std::lround(size))) * kLineHeightFactor; }

double Font::baseline() const { return lineHeight() * kBaselineShare; }

Font::BreakStats Font::breakStatsOfThisThread() { return LineBreaker::statsOfThisThread(); }

void Font::breakAhead(const QString& text, double width) const { LineBreaker::breakAhead(*this, text, width); }

Rect Font::boundingRect(const QString& text, Size limit, int maxLines) const
{
    const LineBreaker::LaidText laid = LineBreaker::layOut(*this, LineBreaker::normalised(text), limit, maxLines);
    return {0, 0, laid.width, laid.height};
}

Rect Font::boundingRect(const QString& text, Size limit, int maxLines, KeptLines& kept) const
{
    const LineBreaker::LaidText laid = LineBreaker::layOut(*this, LineBreaker::normalised(text), limit, maxLines);
    kept.lines = LineBreaker::keep(laid, std::move(kept.lines));
    return {0, 0, laid.width, laid.height};
}

void Font::drawText(QPainter& painter, const QString& text, const Rect& area, Qt::Alignment alignment,
                    int maxLines, const QColor& color) const
{
    const QFont font = toQt();
    const QString key = font.key();
    const QString s = LineBreaker::normalised(text);
    const LineBreaker::LaidText laid = LineBreaker::layOut(*this, s, area.size(), maxLines);
    if (laid.count == 0)
        return;
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.setLayoutDirection(Qt::LeftToRight); // lines broken in pieces read left to right
    const double h = lineHeight();
    const double y = (alignment & Qt::AlignTop) ? area.y : area.y + (area.height - laid.height) / 2;
    // Only the lines the painter can show are looked at: a long text's others cost nothing.
    std::size_t first = 0;
    std::size_t end = laid.count;
    if (painter.hasClipping()) {
        const QRectF visible = painter.clipBoundingRect();
        const auto lineOf = [&](double at) {
            return std::size_t(std::clamp(std::floor((at - y) / h), 0.0, double(laid.count)));
        };
        first = lineOf(visible.top() - h);
        end = std::min(laid.count, lineOf(visible.bottom()) + 1);
    }
    const LineBreaker::Lines& lines = laid.broken->lines;
    for (std::size_t i = first; i < end; ++i) {
        const LaidLine& line = lines[i];
        const QPointF origin(area.x, y + double(i) * h + baseline());
        if (laid.cut && i + 1 == laid.count) {
            // The rest of the text on one line, elided, as Qt lays out and draws it.
            WholeParagraphs::drawOneLine(painter, font, elidedRest(metrics, s, line, area.width), area.width,
                                         alignment, origin);
            continue;
        }
        if (line.whole) {
            // Its line of the whole paragraph (of its window), as Qt breaks, orders, aligns and draws it.
            std::size_t firstOfParagraph = i;
            for (std::size_t before = 0; before < firstOfParagraph;) {
                const std::size_t middle = before + (firstOfParagraph - before) / 2;
                if (lines[middle].start < line.paragraph)
                    before = middle + 1;
                else
                    firstOfParagraph = middle;
            }
            const WholeParagraphs::Span span{
                QStringView(s).mid(line.paragraph - line.context, line.paragraphEnd - line.paragraph + line.context),
                line.context, line.direction};
            WholeParagraphs::drawLine(painter, font, key, span, int(i - firstOfParagraph), area.width, alignment,
                                      origin);
            continue;
        }
        // A line of a paragraph broken in pieces: left to right, and drawn on its own as the
        // paragraph draws it.
        // Without its separator; with the spaces it ends in, which Qt draws (a box engine's boxes)
        // and leaves out of its width.
        QStringView piece = QStringView(s).mid(line.start, line.length);
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        const bool left = !(alignment & (Qt::AlignHCenter | Qt::AlignRight));
        if (left && EmojiPictures::drawEmojiLine(painter, font, key, piece, origin, color))
            continue;
        // Aligned as Qt aligns the line in the paragraph.
        const Qt::Alignment lineAlignment =
            (alignment & Qt::AlignHCenter) ? Qt::AlignHCenter : (alignment & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
        const double width = std::max(0.0, area.width);
        // Laid out on a line of its own, whose trailing spaces Qt would align: without them where
        // the paragraph goes on after them, as Qt aligns a line broken after spaces; with them at
        // its end where they fit in the width, which Qt aligns as part of its last line (a face
        // that draws colour emoji draws spaces blank).
        const bool last = line.start + piece.size() >= line.paragraphEnd;
        QStringView trimmed = piece;
        while (!last && trimmed.endsWith(QLatin1Char(' ')))
            trimmed.chop(1);
        // Spaces trimmed off leave its letters as they are: one carrier serves both tries.
        const QString carrier = ParagraphPath::firstLetter(trimmed) >= 0 ? QString() : paragraphLetter(s, line);
        std::unique_ptr<EmojiPictures::StandInLine> standIns =
            EmojiPictures::standInLine(painter, font, key, trimmed, lineAlignment, width, carrier);
        if (standIns && last && trimmed.endsWith(QLatin1Char(' ')) && standIns->line.naturalTextWidth() > width) {
            while (trimmed.endsWith(QLatin1Char(' ')))
                trimmed.chop(1);
            standIns = EmojiPictures::standInLine(painter, font, key, trimmed, lineAlignment, width, carrier);
        }
        if (standIns) {
            EmojiPictures::drawStandInLine(painter, font, key, trimmed, *standIns, origin, color);
            continue;
        }
        // Else the line as Qt lays it out after the characters before it in the paragraph.
        QTextLayout withContext;
        if (layOutWithContext(withContext, font, s, line, piece.size(), lineAlignment, width)) {
            const QTextLine shown = withContext.lineAt(withContext.lineCount() - 1);
            shown.draw(&painter, QPointF(origin.x(), origin.y() - shown.y() - shown.ascent()));
        }
    }
    painter.restore();
}

} // namespace kit

