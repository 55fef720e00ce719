#include "kit/text/Font.h"

#include "kit/core/Locale.h"
#include "kit/text/FontWarmUp.h"
#include "kit/text/LineBreaker.h"
#include "kit/text/WholeParagraphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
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

// Qt's eliding keeps, after the ellipsis, the directional formatting characters of the part it
// cuts off (marks, embeddings, overrides, isolates).
bool keptByEliding(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Whether a letter (a character of a script) starts at `i`.
bool isLetterAt(QStringView text, qsizetype i)
{
    char32_t u = text.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    const QChar::Script script = QChar::script(u);
    return script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Unknown;
}

// What of `text` past `from` changes Qt's eliding of the text before it: the formatting characters
// its eliding keeps, and, when the part before has no letter, the first letter (Qt gives digits,
// signs and spaces the script, and so maybe the face and widths, of the letters beside them); in
// their order. Found once for the last text cut on each thread: a long text is painted again and again.
QString elidingAfter(const QString& text, qsizetype from, bool needsLetter)
{
    thread_local QString lastText; // holding it keeps its buffer from serving another text
    thread_local std::vector<qsizetype> kept;
    thread_local qsizetype letterFrom = -1;
    thread_local qsizetype letter = -1;
    if (!lastText.isSharedWith(text) || lastText.size() != text.size()) {
        lastText = text;
        kept.clear();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (keptByEliding(text.at(i)))
                kept.push_back(i);
        }
        letterFrom = -1;
    }
    if (needsLetter && letterFrom != from) {
        letterFrom = from;
        letter = -1;
        for (qsizetype i = from; i < text.size() && letter < 0; ++i) {
            if (isLetterAt(text, i))
                letter = i;
        }
    }
    QString found;
    bool letterTaken = !needsLetter || letter < 0;
    for (auto it = std::lower_bound(kept.begin(), kept.end(), from); it != kept.end(); ++it) {
        if (!letterTaken && letter < *it) {
            found += QStringView(text).mid(letter, text.at(letter).isHighSurrogate() ? 2 : 1);
            letterTaken = true;
        }
        found += text.at(*it);
    }
    if (!letterTaken)
        found += QStringView(text).mid(letter, text.at(letter).isHighSurrogate() ? 2 : 1);
    return found;
}

bool hasLetter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLetterAt(text, i))
            return true;
    }
    return false;
}

// Where the grapheme cluster holding `end` ends (`end` itself at a boundary); `from`, before it,
// is a cluster's start.
qsizetype clusterEnd(const QString& text, qsizetype from, qsizetype end)
{
    if (end >= text.size())
        return text.size();
    // A boundary depends on what precedes it, never on what follows: the finder reads no further
    // than the cluster needs.
    for (qsizetype reach = 64;; reach *= 2) {
        const qsizetype stop = std::min(text.size(), end + reach);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData() + from, stop - from);
        graphemes.setPosition(end - from);
        if (graphemes.isAtBoundary())
            return end;
        const qsizetype next = from + graphemes.toNextBoundary();
        if (next < stop || stop == text.size())
            return next;
    }
}

bool opensEmbedding(char16_t c) { return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E; }
bool opensIsolate(char16_t c) { return c >= 0x2066 && c <= 0x2068; }

// The explicit formatting open at `at` in the paragraph that starts at `from`, as characters that
// open it again in order: what of it an opening and its closing leave open (an opening and the
// closing right after it leave the bidirectional algorithm as it was, at any depth), each first
// strong isolate as the isolate its first strong character chooses. A paragraph separator inside
// (bidirectional class B) ends all of it, as in Qt's layout.
QString formattingOpenAt(QStringView text, qsizetype from, qsizetype at)
{
    constexpr char16_t kPopFormatting = 0x202C, kPopIsolate = 0x2069, kFirstStrongIsolate = 0x2068;
    constexpr char16_t kLeftToRightIsolate = 0x2066, kRightToLeftIsolate = 0x2067;
    constexpr qsizetype kFirstStrongLookAhead = 1 << 16;
    const auto directionAt = [&](qsizetype i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return QChar::direction(QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
        return QChar::direction(char32_t(c));
    };
    QString kept;
    std::vector<qsizetype> keptAt;
    for (qsizetype i = from; i < at; ++i) {
        const char16_t c = text.at(i).unicode();
        if (opensEmbedding(c) || opensIsolate(c)) {
            kept += QChar(c);
            keptAt.push_back(i);
        } else if (c == kPopFormatting || c == kPopIsolate) {
            if (!kept.isEmpty() && (c == kPopFormatting ? opensEmbedding(kept.back().unicode()) : opensIsolate(kept.back().unicode()))) {
                kept.chop(1);
                keptAt.pop_back();
            } else {
                kept += QChar(c);
                keptAt.push_back(i);
            }
        } else if (directionAt(i) == QChar::DirB) {
            kept.clear();
            keptAt.clear();
        }
    }
    // First strong isolates still open: the first strong character inside each, outside the
    // isolates it holds, read from the first of them on.
    qsizetype firstOpen = kept.indexOf(QChar(kFirstStrongIsolate));
    if (firstOpen < 0)
        return kept;
    std::vector<qsizetype> isolates; // opened since the scan began, by where they open
    const qsizetype end = std::min(text.size(), at + kFirstStrongLookAhead);
    for (qsizetype i = keptAt[std::size_t(firstOpen)]; i < end && firstOpen >= 0; ++i) {
        const char16_t c = text.at(i).unicode();
        if (opensIsolate(c)) {
            isolates.push_back(i);
            continue;
        }
        if (c == kPopIsolate) {
            if (isolates.empty())
                break; // closes one opened before: all those still open end
            isolates.pop_back();
            continue;
        }
        if (QChar::isLowSurrogate(c) && i > 0 && text.at(i - 1).isHighSurrogate())
            continue;
        const QChar::Direction direction = directionAt(i);
        if (direction == QChar::DirB)
            break;
        if ((direction != QChar::DirL && direction != QChar::DirR && direction != QChar::DirAL) || isolates.empty())
            continue;
        const auto found = std::lower_bound(keptAt.begin(), keptAt.end(), isolates.back());
        const qsizetype index = found - keptAt.begin();
        if (found != keptAt.end() && *found == isolates.back() && kept.at(index).unicode() == kFirstStrongIsolate) {
            kept[index] = QChar(direction == QChar::DirL ? kLeftToRightIsolate : kRightToLeftIsolate);
            firstOpen = kept.indexOf(QChar(kFirstStrongIsolate));
        }
    }
    // None found: left to right.
    kept.replace(QChar(kFirstStrongIsolate), QChar(kLeftToRightIsolate));
    return kept;
}

// formattingOpenAt for the last line cut on each thread: a long text is painted again and again.
QString formattingOpenBefore(const QString& text, qsizetype at)
{
    thread_local QString lastText; // holding it keeps its buffer from serving another text
    thread_local qsizetype lastAt = -1;
    thread_local QString open;
    if (!lastText.isSharedWith(text) || lastText.size() != text.size() || lastAt != at) {
        lastText = text;
        lastAt = at;
        const qsizetype paragraph = at > 0 ? text.lastIndexOf(QChar::LineSeparator, at - 1) + 1 : 0;
        open = formattingOpenAt(text, paragraph, at);
    }
    return open;
}

// `text` from `from` to `to` as the elided line takes it: its line separators as spaces, and
// U+009C too, which Qt's eliding takes for the end of a text's first variant.
QString restOf(const QString& text, qsizetype from, qsizetype to)
{
    return text.mid(from, to - from).replace(QChar::LineSeparator, QLatin1Char(' ')).replace(QChar(0x9C), QLatin1Char(' '));
}

// The last line of a cut text: the rest of the text from that line on, on one line, elided at
// `width`, after the explicit formatting open before it in its paragraph (`opened`). Only as much
// of the rest as reaches a cluster past the width is elided, however long it is (ending where a
// cluster does, with the cluster after it beside it as Qt shapes it), with what of the part after
// it changes Qt's eliding.
QString elidedRest(const QFontMetricsF& metrics, const QString& text, const LaidLine& line, double width,
                   const QString& opened)
{
    qsizetype length = line.length + kElidedAtFirst;
    for (;;) {
        const qsizetype end = clusterEnd(text, line.start, line.start + length);
        QString rest = opened + restOf(text, line.start, end);
        if (end == text.size())
            return metrics.elidedText(rest, Qt::ElideRight, width);
        if (metrics.horizontalAdvance(rest) > width) {
            const qsizetype beside = clusterEnd(text, line.start, end + 1);
            rest += restOf(text, end, beside);
            return metrics.elidedText(rest + elidingAfter(text, beside, !hasLetter(rest)), Qt::ElideRight, width);
        }
        length = 2 * (end - line.start);
    }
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
    const LineBreaker::Lines& lines = laid.broken->lines;
    for (std::size_t i = first; i < end; ++i) {
        const LaidLine& line = lines[i];
        const QPointF origin(area.x, y + double(i) * h + baseline());
        if (laid.cut && i + 1 == laid.count) {
            // The rest of the text on one line, elided, as Qt lays out and draws it, read in its
            // paragraph's direction and the formatting open before it, as the lines above it are.
            const Qt::LayoutDirection direction =
                line.direction != Qt::LayoutDirectionAuto ? line.direction
                : QStringView(s).mid(line.paragraph, line.paragraphEnd - line.paragraph).isRightToLeft() ? Qt::RightToLeft
                                                                                                           : Qt::LeftToRight;
            WholeParagraphs::drawOneLine(painter, font,
                                         elidedRest(metrics, s, line, area.width, formattingOpenBefore(s, line.start)),
                                         area.width, alignment, origin, direction);
            continue;
        }
        // Its line of the whole paragraph (of its window), as Qt breaks, orders, aligns and draws it.
        std::size_t firstOfParagraph = i;
        for (std::size_t before = 0; before < firstOfParagraph;) {
            const std::size_t middle = before + (firstOfParagraph - before) / 2;
            if (lines[middle].start < line.paragraph)
                before = middle + 1;
            else
                firstOfParagraph = middle;
        }
        const auto& kept = laid.broken->lastLayout;
        if (kept && line.context == 0 && line.direction == Qt::LayoutDirectionAuto
            && line.paragraph == laid.broken->paragraph
            && WholeParagraphs::drawKeptLine(painter, font, *kept, int(i - firstOfParagraph), area.width, alignment,
                                             origin))
            continue;
        const WholeParagraphs::Span span{
            QStringView(s).mid(line.paragraph - line.context, line.paragraphEnd - line.paragraph + line.context),
            line.context, line.direction,
            line.direction == Qt::LayoutDirectionAuto ? QString() : laid.broken->openers.value(line.paragraph),
            line.direction == Qt::LayoutDirectionAuto ? QString() : laid.broken->closers.value(line.paragraph)};
        WholeParagraphs::drawLine(painter, font, key, span, int(i - firstOfParagraph), area.width, alignment, origin);
    }
    painter.restore();
}

} // namespace kit

