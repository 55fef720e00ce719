#include "kit/ui/Font.h"

#include "kit/core/Locale.h"
#include "kit/ui/FontWarmUp.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace kit {

namespace {
// The phone's system font: ascender 0.95 and descender 0.24 of the size. The baseline sits at
// four fifths of the line, where a text document places it for a fixed line height; CJK glyphs
// (0.88 above the baseline, 0.12 below) and Latin descenders stay inside the line.
constexpr double kLineHeightFactor = 1.2;
constexpr double kBaselineShare = 0.8;

struct LaidLine {
    qsizetype start = 0;
    qsizetype length = 0;
    double width = 0;
    double height = 0;
    double ascent = 0;
};

struct LaidText {
    std::vector<LaidLine> lines;
    bool cut = false;
    double width = 0;
    double height = 0;
};

QString normalised(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

thread_local Font::BreakStats breakStats;

// The line breaker is given a text a piece at a time. Qt's breaker, looking for the end of a word,
// reads on to the end of what it was given, line after line: on a whole text without spaces that
// is quadratic. A piece holds a few lines; its last line, which may end only because the piece
// does, is broken again at the start of the next piece, so the breaks are those of the whole text.
constexpr int kPieceLines = 4;
constexpr double kNarrowestGlyph = 0.25; // of the size: "i", "l", a thin space
constexpr qsizetype kShortestPiece = 128;
constexpr qsizetype kLongestFirstPiece = 4096; // a piece with a single line in it is doubled

qsizetype firstPieceLength(double width, double size)
{
    const double perLine = width / std::max(1.0, size * kNarrowestGlyph);
    return qsizetype(std::clamp(perLine * kPieceLines, double(kShortestPiece), double(kLongestFirstPiece)));
}

// One text broken at one width, as far as it has been asked for.
struct BrokenText {
    QString fontKey;
    double width = 0;
    QString text;
    std::vector<LaidLine> lines;
    qsizetype next = 0; // where the next line starts
    bool done = false;  // every line is in `lines`
};

// Lines Qt need not be given again. Qt measures a colour emoji by decoding its picture, every time
// (some 75 us a glyph), and shapes each line after a hard break on its own (a microsecond or two
// however short the line): a megabyte of emoji or of short lines costs ten to a hundred times prose.
// So a short paragraph seen before takes the lines it had then, and a line of colour emoji is
// filled from each cluster's advance, measured once: both are what Qt makes of them in any text.
constexpr qsizetype kShortParagraph = 64;    // characters, its closing separator included
constexpr int kKnownParagraphs = 4096;       // per font and width; forgotten all at once when full
constexpr int kKnownClusters = 4096;         // per font
constexpr qsizetype kEmojiWindow = 1024;     // characters looked at, at most, for one line of emoji
constexpr int kKnownLinesAtOnce = 64;
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

struct Cluster {
    qint64 advance = 0; // in Qt's 1/64 units
    bool colourEmoji = false;
};

struct KnownLines {
    QString fontKey;
    double width = 0;
    QHash<QString, std::vector<LaidLine>> paragraphs; // lines relative to the paragraph's start
};

KnownLines& knownLines(const QString& fontKey, double width)
{
    thread_local KnownLines known;
    if (known.fontKey != fontKey || known.width != width)
        known = {fontKey, width, {}};
    return known;
}

// A cluster alone, as Qt lays it out: its advance, and whether it is drawn in the colour emoji face
// alone with no glyph reaching past its advance (so that the end of a line is its advance).
const Cluster& clusterOf(const QFont& font, const QString& fontKey, const QString& cluster)
{
    thread_local QString clustersFont;
    thread_local QHash<QString, Cluster> clusters;
    if (clustersFont != fontKey || clusters.size() >= kKnownClusters) {
        clustersFont = fontKey;
        clusters.clear();
    }
    const auto found = clusters.constFind(cluster);
    if (found != clusters.constEnd())
        return *found;
    QTextLayout layout(cluster, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(Font::kUnlimited);
    layout.endLayout();
    Cluster measured;
    measured.advance = qRound64(line.naturalTextWidth() * 64);
    // Qt may give the joiners and selectors inside a sequence to a text face, which draws nothing.
    measured.colourEmoji = line.textLength() == cluster.size();
    bool drawn = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        const bool emoji = face.familyName() == kEmojiFamily;
        drawn = drawn || emoji;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i) {
            const QRectF box = face.boundingRect(glyphs[i]);
            measured.colourEmoji = measured.colourEmoji && (emoji ? box.right() <= advances[i].x() + 1e-6 : box.isEmpty());
        }
    }
    measured.colourEmoji = measured.colourEmoji && drawn;
    return *clusters.insert(cluster, measured);
}

// Could the cluster starting with `c` be a colour emoji? A quick look that spares prose the rest.
bool mayBeEmoji(QChar c) { return c.isHighSurrogate() || (c.unicode() >= 0x2000 && c.unicode() < 0x3300); }

// The line of colour emoji that starts at `from`, as Qt breaks it: as many clusters as fit, at
// least one, each followed by a break opportunity. None when a cluster on it is anything else or
// the line does not end within the first `length` characters.
enum class Emoji { Line, NotALine, LookFurther };
Emoji emojiLineAt(const QFont& font, const QString& fontKey, const QString& text, qsizetype from, qsizetype length,
                  double width, LaidLine& line)
{
    length = std::min(length, text.size() - from);
    const bool toTheEnd = from + length == text.size();
    const QStringView window = QStringView(text).mid(from, length);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, window.data(), window.size());
    const qint64 limit = qRound64(std::clamp(width, 0.0, double(std::numeric_limits<int>::max() / 64)) * 64);
    qint64 used = 0;
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; start = end, end = graphemes.toNextBoundary()) {
        if (end == window.size() && !toTheEnd)
            return Emoji::LookFurther; // the cluster may go on past the window
        const Cluster& cluster = clusterOf(font, fontKey, window.mid(start, end - start).toString());
        if (!cluster.colourEmoji)
            return Emoji::NotALine;
        if (start > 0 && used + cluster.advance > limit)
            break;
        breaks.setPosition(end);
        if (end < window.size() && !breaks.isAtBoundary())
            return Emoji::NotALine;
        used += cluster.advance;
    }
    line.start = from;
    line.length = start > 0 ? start : window.size();
    line.width = used / 64.0;
    return Emoji::Line;
}

// Lines at the start of what is left of `entry` that Qt need not be given; false when the first is not.
bool takeKnownLines(const QFont& font, const Font& kitFont, BrokenText& entry)
{
    const QString& text = entry.text;
    KnownLines& known = knownLines(entry.fontKey, entry.width);
    int taken = 0;
    while (taken < kKnownLinesAtOnce && entry.next < text.size()) {
        const qsizetype from = entry.next;
        if (from == 0 || text.at(from - 1) == QChar::LineSeparator) {
            const qsizetype separator = text.indexOf(QChar::LineSeparator, from);
            // The last paragraph is left to Qt, which may end the text with an empty line.
            if (separator >= 0 && separator < from + kShortParagraph && separator + 1 < text.size()) {
                const auto found = known.paragraphs.constFind(text.mid(from, separator + 1 - from));
                if (found != known.paragraphs.constEnd()) {
                    for (LaidLine line : *found) {
                        line.start += from;
                        entry.lines.push_back(line);
                    }
                    entry.next = separator + 1;
                    taken += int(found->size());
                    continue;
                }
            }
        }
        LaidLine line{0, 0, 0, kitFont.lineHeight(), kitFont.baseline()};
        Emoji found = mayBeEmoji(text.at(from)) ? Emoji::LookFurther : Emoji::NotALine;
        for (qsizetype length = kEmojiWindow / 8; found == Emoji::LookFurther; length *= 2) {
            found = emojiLineAt(font, entry.fontKey, text, from, length, entry.width, line);
            if (found == Emoji::LookFurther && (length >= kEmojiWindow || from + length >= text.size()))
                found = Emoji::NotALine;
        }
        if (found != Emoji::Line)
            break;
        entry.lines.push_back(line);
        entry.next = line.start + line.length;
        ++taken;
    }
    entry.done = entry.next == text.size();
    return taken > 0;
}

// Keeps the lines of the short paragraphs among `lines` (whole lines of the text, in order).
void rememberParagraphs(const QString& text, const std::vector<LaidLine>& lines, KnownLines& known)
{
    std::size_t first = 0; // the first line of the paragraph being read
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LaidLine& line = lines[i];
        const qsizetype end = line.start + line.length;
        if (end == 0 || text.at(end - 1) != QChar::LineSeparator)
            continue;
        const qsizetype start = lines[first].start;
        const bool whole = start == 0 || text.at(start - 1) == QChar::LineSeparator;
        if (whole && end - start <= kShortParagraph) {
            if (known.paragraphs.size() >= kKnownParagraphs)
                known.paragraphs.clear();
            std::vector<LaidLine> relative(lines.begin() + qsizetype(first), lines.begin() + qsizetype(i) + 1);
            for (LaidLine& l : relative)
                l.start -= start;
            known.paragraphs.insert(text.mid(start, end - start), std::move(relative));
        }
        first = i + 1;
    }
}

// Breaks the next piece of `entry` into lines and keeps those that the rest cannot change.
void breakPiece(const QFont& font, const Font& kitFont, BrokenText& entry)
{
    if (takeKnownLines(font, kitFont, entry))
        return;
    const QString& text = entry.text;
    const double h = kitFont.lineHeight();
    const double ascent = kitFont.baseline();
    const qsizetype from = entry.next;
    qsizetype length = firstPieceLength(entry.width, kitFont.pointSize());
    std::vector<LaidLine> found;
    for (;;) {
        const bool last = length >= text.size() - from;
        const qsizetype end = last ? text.size() : from + length;
        breakStats.characters += end - from;
        breakStats.longestPiece = std::max(breakStats.longestPiece, end - from);
        QTextLayout layout(text.mid(from, end - from), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        found.clear();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(0.0, entry.width));
            found.push_back({from + line.textStart(), line.textLength(), line.naturalTextWidth(), h, ascent});
        }
        layout.endLayout();
        if (last || found.size() >= 2) {
            if (!last)
                found.pop_back();
            rememberParagraphs(text, found, knownLines(entry.fontKey, entry.width));
            entry.lines.insert(entry.lines.end(), found.begin(), found.end());
            entry.next = last ? text.size() : found.back().start + found.back().length;
            entry.done = last;
            return;
        }
        length *= 2;
    }
}

// The last texts broken on this thread, by font and width. A text that grows at its end (a
// streamed answer) keeps the lines before its last two and breaks only the rest again, so its
// cost follows the added text, not the whole; the same text again costs nothing.
constexpr std::size_t kBrokenTexts = 6;
constexpr qsizetype kShortText = 256;

std::vector<BrokenText>& brokenTexts()
{
    thread_local std::vector<BrokenText> cache;
    return cache;
}

// Texts broken ahead on a worker thread (Font::breakAhead), until the thread that shows them takes them.
constexpr std::size_t kHandedOver = 2;
std::mutex handedOverLock;
std::vector<BrokenText> handedOver;

bool grownFrom(const BrokenText& entry, const QString& text)
{
    return text.size() > kShortText && text.startsWith(entry.text) && (!entry.done || entry.lines.size() > 2);
}

// The text broken ahead at this width, whole or as far as `text` has grown since.
std::optional<BrokenText> takeHandedOver(const QString& key, const QString& text, double width)
{
    std::lock_guard lock(handedOverLock);
    for (auto it = handedOver.begin(); it != handedOver.end(); ++it) {
        if (it->fontKey == key && it->width == width && (it->text == text || grownFrom(*it, text))) {
            BrokenText taken = std::move(*it);
            handedOver.erase(it);
            return taken;
        }
    }
    return std::nullopt;
}

BrokenText& brokenText(const QString& key, const QString& text, double width)
{
    std::vector<BrokenText>& cache = brokenTexts();
    BrokenText* same = nullptr;
    BrokenText* grown = nullptr;
    for (BrokenText& entry : cache) {
        if (entry.fontKey != key)
            continue;
        // Broken at a larger width with every line fitting this one: the same breaks. Qt holds
        // widths in 1/64 units, so a width that rounds to the widest line's still fits it.
        if (entry.done && entry.width > width && entry.text == text
            && std::all_of(entry.lines.begin(), entry.lines.end(),
                           [width](const LaidLine& l) { return qRound64(l.width * 64) <= qRound64(width * 64); }))
            return entry;
        if (entry.width != width)
            continue;
        if (entry.text == text)
            same = &entry;
        else if (grownFrom(entry, text))
            grown = &entry;
    }
    if (same && same->done)
        return *same;
    if (std::optional<BrokenText> ahead = takeHandedOver(key, text, width)) {
        BrokenText* slot = same ? same : grown;
        if (!slot) {
            if (cache.size() >= kBrokenTexts)
                cache.erase(cache.begin());
            slot = &cache.emplace_back();
        }
        *slot = std::move(*ahead);
        if (slot->text == text)
            return *slot;
        grown = slot;
    } else if (same) {
        return *same;
    }
    if (grown) {
        // Lines of an unfinished entry stop short of where its text ended.
        if (grown->done) {
            grown->lines.resize(grown->lines.size() - 2);
            grown->next = grown->lines.back().start + grown->lines.back().length;
            grown->done = false;
        }
        grown->text = text;
        return *grown;
    }
    if (cache.size() >= kBrokenTexts)
        cache.erase(cache.begin());
    cache.push_back({key, width, text, {}, 0, false});
    return cache.back();
}

// Line `index` of the text, breaking only as far as it; none past the last line.
const LaidLine* lineAt(const QFont& font, const Font& kitFont, BrokenText& entry, std::size_t index)
{
    while (entry.lines.size() <= index && !entry.done)
        breakPiece(font, kitFont, entry);
    return index < entry.lines.size() ? &entry.lines[index] : nullptr;
}

// One layout pass shared by measuring and painting, so both agree on every line break. Lines are
// broken only as far as the limits let them be shown, plus one to tell whether the text was cut.
LaidText layOut(const Font& kitFont, const QString& text, Size limit, int maxLines)
{
    LaidText result;
    if (text.isEmpty())
        return result;
    const QFont font = kitFont.toQt();
    const double h = kitFont.lineHeight();
    BrokenText& entry = brokenText(font.key(), text, std::max(0.0, limit.width));
    for (std::size_t i = 0;; ++i) {
        const LaidLine* line = lineAt(font, kitFont, entry, i);
        if (!line)
            break;
        const bool full = maxLines > 0 && int(result.lines.size()) >= maxLines;
        if (full || (!result.lines.empty() && result.height + h > limit.height + 0.001)) {
            result.cut = true;
            break;
        }
        result.lines.push_back(*line);
        result.width = std::max(result.width, line->width);
        result.height += h;
    }
    return result;
}

// The last line of a cut text: the rest of the text from that line on, on one line, elided at
// `width`. Only as much of the rest as can reach past the width is elided, however long it is.
QString elidedRest(const QFontMetricsF& metrics, const QString& text, const LaidLine& line, double width)
{
    qsizetype length = line.length + kShortestPiece;
    for (;;) {
        QString rest = text.mid(line.start, length).replace(QChar::LineSeparator, QLatin1Char(' '));
        const bool whole = line.start + length >= text.size();
        if (whole || metrics.horizontalAdvance(rest) > width)
            return metrics.elidedText(rest, Qt::ElideRight, width);
        length *= 2;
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

Font::BreakStats Font::breakStatsOfThisThread() { return breakStats; }

void Font::breakAhead(const QString& text, double width) const
{
    const QFont font = toQt();
    BrokenText& entry = brokenText(font.key(), normalised(text), std::max(0.0, width));
    while (!entry.done)
        breakPiece(font, *this, entry);
    std::vector<BrokenText>& cache = brokenTexts();
    BrokenText broken = std::move(entry);
    broken.width = std::max(0.0, width); // it may have been broken at a larger one, to the same lines
    cache.erase(cache.begin() + (&entry - cache.data()));
    std::lock_guard lock(handedOverLock);
    if (handedOver.size() >= kHandedOver)
        handedOver.erase(handedOver.begin());
    handedOver.push_back(std::move(broken));
}

Rect Font::boundingRect(const QString& text, Size limit, int maxLines) const
{
    const LaidText laid = layOut(*this, normalised(text), limit, maxLines);
    return {0, 0, laid.width, laid.height};
}

void Font::drawText(QPainter& painter, const QString& text, const Rect& area, Qt::Alignment alignment,
                    int maxLines, const QColor& color) const
{
    const QFont font = toQt();
    const QString s = normalised(text);
    const LaidText laid = layOut(*this, s, area.size(), maxLines);
    if (laid.lines.empty())
        return;
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    double y = (alignment & Qt::AlignTop) ? area.y : area.y + (area.height - laid.height) / 2;
    // Only the lines the painter can show are drawn: a long text's others cost nothing.
    const std::optional<QRectF> visible = painter.hasClipping() ? std::optional(painter.clipBoundingRect()) : std::nullopt;
    for (size_t i = 0; i < laid.lines.size(); ++i) {
        const LaidLine& line = laid.lines[i];
        const double top = y;
        y += line.height;
        if (visible && (y < visible->top() || top > visible->bottom()))
            continue;
        QString piece = laid.cut && i + 1 == laid.lines.size() ? elidedRest(metrics, s, line, area.width)
                                                               : s.mid(line.start, line.length);
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        const double w = std::min(metrics.horizontalAdvance(piece), area.width);
        double x = area.x;
        if (alignment & Qt::AlignHCenter)
            x += (area.width - w) / 2;
        else if (alignment & Qt::AlignRight)
            x += area.width - w;
        painter.drawText(QPointF(x, top + line.ascent), piece);
    }
    painter.restore();
}

} // namespace kit
