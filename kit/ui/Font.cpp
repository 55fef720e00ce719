#include "kit/ui/Font.h"

#include "kit/core/Locale.h"
#include "kit/ui/EmojiPictures.h"
#include "kit/ui/FontWarmUp.h"
#include "kit/ui/LineBreaker.h"

#include <QFontMetricsF>
#include <QPainter>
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
// `width`. Only as much of the rest as can reach past the width is elided, however long it is.
QString elidedRest(const QFontMetricsF& metrics, const QString& text, const LaidLine& line, double width)
{
    qsizetype length = line.length + kElidedAtFirst;
    for (;;) {
        QString rest = text.mid(line.start, length).replace(QChar::LineSeparator, QLatin1Char(' '));
        const bool whole = line.start + length >= text.size();
        if (whole || metrics.horizontalAdvance(rest) > width)
            return metrics.elidedText(rest, Qt::ElideRight, width);
        length *= 2;
    }
}

// A line whose runs read at different levels, as Qt is given it to draw on its own: each run
// embedded at its level (two above it, so that the paragraph's own level is embedded too) with its
// direction forced, so that numbers, punctuation and spaces read as in the whole paragraph. The
// line keeps its order, so that each character keeps its neighbours' script and face.
QString atTheirLevels(const QString& text, const std::vector<ParagraphDirections::Run>& runs, int paragraphLevel)
{
    constexpr QChar kLeftToRightEmbedding(0x202A);
    constexpr QChar kRightToLeftEmbedding(0x202B);
    constexpr QChar kPopDirectionalFormatting(0x202C);
    constexpr QChar kLeftToRightOverride(0x202D);
    constexpr QChar kRightToLeftOverride(0x202E);
    QString line;
    for (const ParagraphDirections::Run& run : runs) {
        const int level = run.level + 2;
        // Each embedding goes one level up: to the next odd level from an even one, and so on.
        for (int at = paragraphLevel + 1; at < level; ++at)
            line += at % 2 ? kRightToLeftEmbedding : kLeftToRightEmbedding;
        line += level % 2 ? kRightToLeftOverride : kLeftToRightOverride;
        line += QStringView(text).mid(run.start, run.length);
        line += QString(level - paragraphLevel, kPopDirectionalFormatting);
    }
    return line;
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
    const bool leading = !(alignment & (Qt::AlignHCenter | Qt::AlignRight));
    ParagraphDirections& directions = laid.broken->directions;
    for (std::size_t i = first; i < end; ++i) {
        const LaidLine& line = laid.broken->lines[i];
        const double top = y + double(i) * h;
        const double baseline = top + line.ascent;
        const bool elided = laid.cut && i + 1 == laid.count;
        QString piece = elided ? elidedRest(metrics, s, line, area.width) : s.mid(line.start, line.length);
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        // Each paragraph reads in its own direction, and a right-to-left one's lines align on the
        // right, as a text input aligns them.
        const bool rightToLeft = directions.rightToLeftAt(s, line.start);
        // The spaces a line wraps after hang past its end, which is its left end here.
        while (rightToLeft && !piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        // The line's runs as the whole paragraph orders them.
        bool lineRightToLeft = rightToLeft;
        if (!elided) {
            const std::vector<ParagraphDirections::Run> runs = directions.runsOf(s, line.start, piece.size());
            if (runs.size() == 1)
                lineRightToLeft = runs.front().level % 2 != 0;
            else if (runs.size() > 1)
                piece = atTheirLevels(s, runs, rightToLeft ? 1 : 0);
        }
        painter.setLayoutDirection(lineRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const bool right = (alignment & Qt::AlignRight) || (leading && rightToLeft);
        const bool left = leading && !right;
        if (left && !elided && !lineRightToLeft &&
            EmojiPictures::drawEmojiLine(painter, font, key, piece, {area.x, baseline}, color))
            continue;
        const std::unique_ptr<EmojiPictures::StandInLine> standIns =
            elided ? nullptr : EmojiPictures::standInLine(painter, font, key, piece, lineRightToLeft);
        // A left-aligned line needs no advance: shaping it once more costs as much as drawing it.
        double w = 0;
        if (!left)
            w = std::min(standIns ? standIns->line.horizontalAdvance() : metrics.horizontalAdvance(piece), area.width);
        double x = area.x;
        if (alignment & Qt::AlignHCenter)
            x += (area.width - w) / 2;
        else if (right)
            x += area.width - w;
        if (standIns)
            EmojiPictures::drawStandInLine(painter, font, key, piece, *standIns, {x, baseline}, color);
        else
            painter.drawText(QPointF(x, baseline), piece);
    }
    painter.restore();
}

} // namespace kit

