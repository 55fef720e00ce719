#include "kit/ui/LineBreaker.h"

#include "kit/ui/EmojiClusters.h"
#include "kit/ui/EmojiStandIns.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace kit {

using LaidLine = LineBreaker::LaidLine;
using BrokenText = LineBreaker::BrokenText;
using LaidText = LineBreaker::LaidText;

namespace {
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
constexpr qsizetype kEmojiWindow = 1024;     // characters looked at, at most, for one line of emoji
constexpr int kKnownLinesAtOnce = 64;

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
        // Qt may break such a run between two of its clusters, which are not what the face draws.
        if (EmojiClusters::flagRunEnd(font, fontKey, window, start) > 0)
            return Emoji::NotALine;
        const EmojiClusters::Cluster cluster =
            EmojiClusters::measure(font, fontKey, window.mid(start, end - start).toString());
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
        Emoji found = EmojiClusters::mayBeEmoji(text.at(from)) ? Emoji::LookFurther : Emoji::NotALine;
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
    const QChar last = line.at(end - 1);
    if (!last.isSurrogate() && !last.isMark()) {
        // A colour emoji of one character ("✨") too: Qt would decode its picture for its bearing.
        if (!EmojiClusters::mayBeEmoji(last) || !EmojiClusters::measure(font, fontKey, QString(last)).colourEmoji)
            bearing = metrics.rightBearing(last);
    } else {
        // The last cluster: a few characters before the end are enough to find where it starts.
        const QStringView tail = line.mid(0, end).right(32);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, tail.data(), tail.size());
        graphemes.toEnd();
        const qsizetype start = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
        const QString cluster = tail.mid(start).toString();
        // A colour emoji's ink stays within its advance, and measuring its picture again is slow.
        if (!EmojiClusters::measure(font, fontKey, cluster).colourEmoji)
            bearing = metrics.horizontalAdvance(cluster) - metrics.boundingRect(cluster).right();
    }
    return std::min(advance + std::max(0.0, -bearing), limit);
}

// Where a piece that would end at `end` ends: never inside a cluster. The first part of a cluster
// may be wider than the whole (a sequence drawn as one picture is drawn as several when cut), and
// then moved the line before the piece's last one to the next line, where the whole text keeps it.
qsizetype pieceEnd(const QString& text, qsizetype from, qsizetype end)
{
    if (end >= text.size())
        return text.size();
    constexpr qsizetype kLookBack = 64;
    constexpr qsizetype kLookAhead = 32;
    qsizetype start = std::max(from, end - kLookBack);
    if (start > from && text.at(start).isLowSurrogate())
        --start;
    // Regional indicators pair from the start of their run.
    while (start - 2 >= from && EmojiClusters::regionalIndicatorAt(text, start - 2))
        start -= 2;
    const qsizetype stop = std::min(text.size(), end + kLookAhead);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData() + start, stop - start);
    graphemes.setPosition(end - start);
    if (graphemes.isAtBoundary())
        return end;
    const qsizetype before = graphemes.toPreviousBoundary();
    if (before > 0 && start + before > from)
        return start + before;
    graphemes.setPosition(end - start);
    const qsizetype after = graphemes.toNextBoundary();
    return after > 0 ? start + after : stop;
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
        const qsizetype end = pieceEnd(text, from, from + length);
        const bool last = end == text.size();
        breakStats.characters += end - from;
        breakStats.longestPiece = std::max(breakStats.longestPiece, end - from);
        const QStringView piece = QStringView(text).mid(from, end - from);
        const std::optional<EmojiStandIns> standIns = EmojiStandIns::forPiece(font, entry.fontKey, piece);
        QTextLayout layout(standIns ? standIns->text : piece.toString(), standIns ? standIns->font : font);
        if (standIns)
            layout.setFormats(standIns->formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        found.clear();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(0.0, entry.width));
            qsizetype start = line.textStart();
            qsizetype lineEnd = start + line.textLength();
            if (standIns) {
                start = standIns->inPiece(start);
                lineEnd = standIns->inPiece(lineEnd);
            }
            const QStringView shown = QStringView(text).mid(from + start, lineEnd - start);
            found.push_back({from + start, lineEnd - start,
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

// Lines kept while something holds them (Font::KeptLines), by the length of their text. Each is
// a copy made once and never changed, so any thread may read it; a thread that takes one works on
// a copy of its own.
struct KeptTexts {
    std::mutex lock;
    QMultiHash<qsizetype, const BrokenText*> byLength;
};

KeptTexts& keptTexts()
{
    // Never destroyed: a row may let its lines go after static destruction has begun.
    static auto* kept = new KeptTexts;
    return *kept;
}

// A copy of the kept lines of `text` at `width`, continued at that width; none when none are kept.
// Lines kept at a larger width serve when every one fits this one: up to the last of them the
// breaks are the same. Qt holds widths in 1/64 units, so a width that rounds to the widest line's
// still fits it.
std::optional<BrokenText> keptCopy(const QString& key, const QString& text, double width)
{
    if (text.size() <= kShortText)
        return std::nullopt;
    KeptTexts& kept = keptTexts();
    std::lock_guard lock(kept.lock);
    for (auto it = kept.byLength.constFind(text.size()); it != kept.byLength.constEnd() && it.key() == text.size(); ++it) {
        const BrokenText& entry = **it; // its widest line was found when it was kept
        if (entry.fontKey != key || entry.width < width
            || (entry.width > width && qRound64(entry.widest * 64) > qRound64(width * 64))
            || !(entry.text.isSharedWith(text) || entry.text == text))
            continue;
        BrokenText copy = entry;
        copy.text = text;
        copy.width = width; // any line still to break is broken at this one
        return copy;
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
    std::optional<BrokenText> ahead = takeHandedOver(key, text, width);
    if (!ahead && !same)
        ahead = keptCopy(key, text, width);
    if (ahead) {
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

} // namespace

QString LineBreaker::normalised(const QString& text)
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

Font::BreakStats& LineBreaker::statsOfThisThread() { return breakStats; }

std::shared_ptr<const void> LineBreaker::keep(const LaidText& laid, std::shared_ptr<const void> previous)
{
    BrokenText* entry = laid.broken;
    if (!entry || entry->text.size() <= kShortText)
        return nullptr;
    widestOf(*entry, entry->lines.size());
    const auto* before = static_cast<const BrokenText*>(previous.get());
    if (before && before->fontKey == entry->fontKey && before->width == entry->width
        && before->lines.size() == entry->lines.size() && before->done == entry->done
        && (before->text.isSharedWith(entry->text) || before->text == entry->text))
        return previous;
    previous.reset();
    const auto forget = [](const BrokenText* kept) {
        {
            KeptTexts& texts = keptTexts();
            std::lock_guard lock(texts.lock);
            texts.byLength.remove(kept->text.size(), kept);
        }
        delete kept;
    };
    std::shared_ptr<const BrokenText> kept(new BrokenText(*entry), forget);
    KeptTexts& texts = keptTexts();
    std::lock_guard lock(texts.lock);
    texts.byLength.insert(kept->text.size(), kept.get());
    return kept;
}

void LineBreaker::breakAhead(const Font& kitFont, const QString& text, double width)
{
    const QFont font = kitFont.toQt();
    BrokenText& entry = brokenText(font.key(), normalised(text), std::max(0.0, width));
    while (!entry.done)
        breakPiece(font, kitFont, entry);
    std::vector<BrokenText>& cache = brokenTexts();
    BrokenText broken = std::move(entry);
    broken.width = std::max(0.0, width); // it may have been broken at a larger one, to the same lines
    cache.erase(cache.begin() + (&entry - cache.data()));
    std::lock_guard lock(handedOverLock);
    if (handedOver.size() >= kHandedOver)
        handedOver.erase(handedOver.begin());
    handedOver.push_back(std::move(broken));
}

LaidText LineBreaker::layOut(const Font& kitFont, const QString& text, Size limit, int maxLines)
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

} // namespace kit
