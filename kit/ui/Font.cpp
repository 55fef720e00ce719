#include "kit/ui/Font.h"

#include "kit/core/Locale.h"
#include "kit/ui/FontWarmUp.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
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

struct BrokenText;

// The lines a layout shows: the first `count` of its broken text's.
struct LaidText {
    const BrokenText* broken = nullptr;
    std::size_t count = 0;
    bool cut = false;
    double width = 0;
    double height = 0;
};

// The text with its line breaks as separators. The last one is kept: a long text is measured and
// painted again and again, and copying megabytes each time is what a frame would wait for.
QString normalised(const QString& text)
{
    thread_local QString lastText;
    thread_local QString lastNormalised;
    if (text.isSharedWith(lastText) && text.size() == lastText.size())
        return lastNormalised;
    QString s = text;
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    lastText = text;
    lastNormalised = s;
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
    // The widest of the first `widestOf` lines, so that a long text's width is found once.
    std::size_t widestOf = 0;
    double widest = 0;
};

// The widest of the first `count` lines of `entry`.
double widestOf(BrokenText& entry, std::size_t count)
{
    if (count < entry.widestOf) {
        double widest = 0;
        for (std::size_t i = 0; i < count; ++i)
            widest = std::max(widest, entry.lines[i].width);
        return widest;
    }
    for (; entry.widestOf < count; ++entry.widestOf)
        entry.widest = std::max(entry.widest, entry.lines[entry.widestOf].width);
    return entry.widest;
}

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

// The width a line keeps its words at: its advance and the ink of its last glyph past it. Qt keeps
// a word on a line only when that ink fits too, so a text shown at its width measured by advances
// alone lost a word to the next line (and its last line to "…"). Qt may let a line of several
// clusters run past the width by a fraction: at the width it breaks the same, so that is its
// measure. A cluster wider than the width on a line of its own keeps its advance.
double keepingWidth(const QFont& font, const QString& fontKey, const QFontMetricsF& metrics, QStringView line,
                    double advance, double limit)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    if (end == 0)
        return advance;
    if (advance > limit) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.data(), end);
        return graphemes.toNextBoundary() < end ? limit : advance;
    }
    double bearing = 0;
    if (!line.at(end - 1).isSurrogate() && !line.at(end - 1).isMark()) {
        bearing = metrics.rightBearing(line.at(end - 1));
    } else {
        // The last cluster: a few characters before the end are enough to find where it starts.
        const QStringView tail = line.mid(0, end).right(32);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, tail.data(), tail.size());
        graphemes.toEnd();
        const qsizetype start = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
        const QString cluster = tail.mid(start).toString();
        // A colour emoji's ink stays within its advance, and measuring its picture again is slow.
        if (!clusterOf(font, fontKey, cluster).colourEmoji)
            bearing = metrics.horizontalAdvance(cluster) - metrics.boundingRect(cluster).right();
    }
    return std::min(advance + std::max(0.0, -bearing), limit);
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
    const QFontMetricsF metrics(font);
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
            const QStringView shown = QStringView(text).mid(from + line.textStart(), line.textLength());
            found.push_back({from + line.textStart(), line.textLength(),
                             keepingWidth(font, entry.fontKey, metrics, shown, line.naturalTextWidth(), entry.width), h, ascent});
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
            && qRound64(widestOf(entry, entry.lines.size()) * 64) <= qRound64(width * 64))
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
        grown->widestOf = 0;
        grown->widest = 0;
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
    // At least one line; as many more as maxLines and the height let in.
    double fitting = std::max(1.0, std::floor((limit.height + 0.001) / h));
    if (maxLines > 0)
        fitting = std::min(fitting, double(maxLines));
    const auto shown = std::size_t(std::min(fitting, double(std::numeric_limits<qsizetype>::max())));
    result.cut = lineAt(font, kitFont, entry, shown) != nullptr;
    result.broken = &entry;
    result.count = std::min(shown, entry.lines.size());
    result.width = widestOf(entry, result.count);
    result.height = double(result.count) * h;
    return result;
}

// Painting a colour emoji decodes its picture again each time, as measuring does: a screen of
// emoji lines took tens of milliseconds. A line of colour emoji is drawn instead from each
// cluster's picture, painted once at the same fraction of a pixel (so the pixels are those of the
// whole line drawn by Qt) and cut to what it covers.
constexpr int kPaintedClusters = 2048; // per thread; forgotten all at once when full
constexpr int kSubpixel = 64;

struct PaintedCluster {
    QImage image; // null: the cluster covers nothing
    QPoint offset; // of the image from the pixel holding the pen's position
};

const PaintedCluster& paintedCluster(const QFont& font, const QString& fontKey, const QString& cluster,
                                     QPoint fraction, const QColor& color, QPainter::RenderHints hints)
{
    thread_local QHash<QString, PaintedCluster> painted;
    if (painted.size() >= kPaintedClusters)
        painted.clear();
    const QString key = fontKey + QChar(0) + cluster + QChar(0) + QString::number(fraction.x()) + QChar(',')
                        + QString::number(fraction.y()) + QChar(0) + QString::number(color.rgba()) + QChar(0)
                        + QString::number(int(hints));
    const auto found = painted.constFind(key);
    if (found != painted.constEnd())
        return *found;
    const QFontMetricsF metrics(font);
    const int margin = int(std::ceil(metrics.height())) + 2;
    const int width = int(std::ceil(metrics.horizontalAdvance(cluster))) + 2 * margin;
    QImage canvas(width, 3 * margin, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHints(hints);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QPointF(margin + double(fraction.x()) / kSubpixel, 2 * margin + double(fraction.y()) / kSubpixel),
                   cluster);
    }
    QRect covered;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(row[x]) != 0)
                covered |= QRect(x, y, 1, 1);
    }
    PaintedCluster result;
    if (!covered.isEmpty()) {
        result.image = canvas.copy(covered);
        result.offset = covered.topLeft() - QPoint(margin, 2 * margin);
    }
    return *painted.insert(key, result);
}

// Draws `line` at `origin` (its baseline) from painted clusters when it is a line of colour emoji
// and the painter moves whole device pixels; false (nothing drawn) otherwise. `width` is its advance.
bool drawEmojiLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView line, QPointF origin,
                   const QColor& color, double& width)
{
    if (line.isEmpty() || !mayBeEmoji(line.front()) || painter.deviceTransform().type() > QTransform::TxTranslate
        || painter.device()->devicePixelRatio() != 1)
        return false;
    struct Placed {
        qsizetype start;
        qsizetype length;
        qint64 x;
    };
    thread_local std::vector<Placed> clusters;
    clusters.clear();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    qint64 x = 0;
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; start = end, end = graphemes.toNextBoundary()) {
        const Cluster& cluster = clusterOf(font, fontKey, line.mid(start, end - start).toString());
        if (!cluster.colourEmoji)
            return false;
        clusters.push_back({start, end - start, x});
        x += cluster.advance;
    }
    width = double(x) / kSubpixel;
    const QPointF device = painter.deviceTransform().map(origin);
    const qint64 y = qRound64(device.y() * kSubpixel);
    const qint64 left = qRound64(device.x() * kSubpixel);
    painter.save();
    painter.resetTransform();
    const auto pixelOf = [](qint64 at) { return at >= 0 ? at / kSubpixel : -((-at + kSubpixel - 1) / kSubpixel); };
    const qint64 pixelY = pixelOf(y);
    for (const Placed& placed : clusters) {
        const qint64 at = left + placed.x;
        const qint64 pixelX = pixelOf(at);
        const PaintedCluster& image =
            paintedCluster(font, fontKey, line.mid(placed.start, placed.length).toString(),
                           QPoint(int(at - pixelX * kSubpixel), int(y - pixelY * kSubpixel)), color,
                           painter.renderHints());
        if (!image.image.isNull())
            painter.drawImage(QPoint(int(pixelX), int(pixelY)) + image.offset, image.image);
    }
    painter.restore();
    return true;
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
    const QString key = font.key();
    const QString s = normalised(text);
    const LaidText laid = layOut(*this, s, area.size(), maxLines);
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
    for (std::size_t i = first; i < end; ++i) {
        const LaidLine& line = laid.broken->lines[i];
        const double top = y + double(i) * h;
        QString piece = laid.cut && i + 1 == laid.count ? elidedRest(metrics, s, line, area.width)
                                                        : s.mid(line.start, line.length);
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        const bool left = !(alignment & (Qt::AlignHCenter | Qt::AlignRight));
        const bool elided = laid.cut && i + 1 == laid.count;
        double emojiWidth = 0;
        if (left && !elided && drawEmojiLine(painter, font, key, piece, {area.x, top + line.ascent}, color, emojiWidth))
            continue;
        // A left-aligned line needs no advance: shaping it once more costs as much as drawing it.
        const double w = left ? 0 : std::min(metrics.horizontalAdvance(piece), area.width);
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
