#include "kit/text/LineBreaker.h"

#include "kit/core/Dispatch.h"
#include "kit/text/OpenFormatting.h"
#include "kit/text/WholeParagraphs.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kit {

using LaidLine = LineBreaker::LaidLine;
using BrokenText = LineBreaker::BrokenText;
using LaidText = LineBreaker::LaidText;

LineBreaker::Lines::Lines(const Lines& other)
    : blocks(other.blocks)
    , shared(blocks.size())
{
    if (other.shared != other.blocks.size())
        other.shared = other.blocks.size();
}

LineBreaker::Lines& LineBreaker::Lines::operator=(const Lines& other)
{
    if (this != &other)
        *this = Lines(other);
    return *this;
}

LineBreaker::Lines::Lines(Lines&& other) noexcept
    : blocks(std::exchange(other.blocks, {}))
    , shared(std::exchange(other.shared, 0))
{
}

LineBreaker::Lines& LineBreaker::Lines::operator=(Lines&& other) noexcept
{
    blocks = std::exchange(other.blocks, {});
    shared = std::exchange(other.shared, 0);
    return *this;
}

LineBreaker::Lines::Block& LineBreaker::Lines::writable(std::size_t block)
{
    // Writes come at the end, a paragraph's lines at most: the blocks from `block` on are copied.
    for (; shared > block; --shared) {
        const Block& before = *blocks[shared - 1];
        auto copy = std::make_shared<Block>();
        copy->reserve(shared == blocks.size() ? kBlock : before.size());
        copy->assign(before.begin(), before.end());
        blocks[shared - 1] = std::move(copy);
    }
    return *blocks[block];
}

void LineBreaker::Lines::push_back(const LaidLine& line)
{
    if (blocks.empty() || blocks.back()->size() == kBlock) {
        auto block = std::make_shared<Block>();
        if (!blocks.empty())
            block->reserve(kBlock); // a short text's few lines take little
        blocks.push_back(std::move(block));
    }
    writable(blocks.size() - 1).push_back(line);
}

void LineBreaker::Lines::pop_back()
{
    writable(blocks.size() - 1).pop_back();
    if (blocks.back()->empty()) {
        blocks.pop_back();
        shared = std::min(shared, blocks.size());
    }
}

namespace {
thread_local Font::BreakStats breakStats;

// A huge paragraph is given to Qt a window at a time. Qt's breaker, looking for the end of a word,
// reads on to the end of what it was given, line after line: on a whole text without spaces that
// is quadratic. A window holds a few lines; its lines near its end (keepLines) are broken again at
// the start of the next window, so the breaks are those of the whole paragraph.
constexpr int kWindowLines = 4;
constexpr double kNarrowestGlyph = 0.25; // of the size: "i", "l", a thin space
constexpr qsizetype kShortestWindow = 128;
constexpr qsizetype kLongestFirstWindow = 4096; // a window with a single line in it is doubled
constexpr qsizetype kWindowContext = 32;
constexpr qsizetype kWindowMargin = 16;

qsizetype firstWindowLength(double width, double size)
{
    const double perLine = width / std::max(1.0, size * kNarrowestGlyph);
    return qsizetype(std::clamp(perLine * kWindowLines, double(kShortestWindow), double(kLongestFirstWindow)));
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

// Qt shapes each paragraph on its own, a microsecond or two however short: a megabyte of short
// lines costs many times prose. A short paragraph seen before takes the lines Qt gave it then (its
// lines depend on its text alone).
constexpr qsizetype kShortParagraph = 64; // characters, its closing separator included
constexpr int kKnownParagraphs = 4096;    // per font and width; forgotten all at once when full

struct KnownLines {
    QString fontKey;
    double width = 0;
    // By the hash of a paragraph's text (its separator included): the text, and its lines relative
    // to its start. Looked up without copying the text.
    std::unordered_map<size_t, std::pair<QString, std::vector<LaidLine>>> paragraphs;

    const std::vector<LaidLine>* find(QStringView paragraph) const
    {
        const auto found = paragraphs.find(qHash(paragraph));
        return found != paragraphs.end() && found->second.first == paragraph ? &found->second.second : nullptr;
    }
};

KnownLines& knownLines(const QString& fontKey, double width)
{
    thread_local KnownLines known;
    if (known.fontKey != fontKey || known.width != width)
        known = {fontKey, width, {}};
    return known;
}

// Where a window that would end at `end` ends: never inside a grapheme cluster, whose first part
// may be wider than the whole.
qsizetype windowEnd(QStringView paragraph, qsizetype from, qsizetype end)
{
    if (end >= paragraph.size())
        return paragraph.size();
    constexpr qsizetype kLookBack = 64;
    constexpr qsizetype kLookAhead = 32;
    qsizetype start = std::max(from, end - kLookBack);
    if (start > from && paragraph.at(start).isLowSurrogate())
        --start;
    // Regional indicators pair from the start of their run.
    const auto regionalIndicatorAt = [&](qsizetype at) {
        return at + 1 < paragraph.size() && paragraph.at(at).unicode() == 0xD83C && paragraph.at(at + 1).unicode() >= 0xDDE6
               && paragraph.at(at + 1).unicode() <= 0xDDFF;
    };
    while (start - 2 >= from && regionalIndicatorAt(start - 2))
        start -= 2;
    const qsizetype stop = std::min(paragraph.size(), end + kLookAhead);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, paragraph.data() + start, stop - start);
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

void countGiven(qsizetype characters)
{
    breakStats.characters += characters;
    breakStats.longestPiece = std::max(breakStats.longestPiece, characters);
}

// After the paragraph that ended at `entry.next`: a text that ends in a separator ends in an
// empty line, as Qt's layout of it does.
void afterParagraph(BrokenText& entry)
{
    const QString& text = entry.text;
    if (entry.next == text.size() && text.endsWith(QChar::LineSeparator)) {
        entry.lines.push_back({text.size(), 0, 0, text.size(), text.size()});
        entry.paragraph = entry.paragraphEnd = text.size();
        entry.windows = false;
        entry.lastLayout.reset();
    }
    entry.done = entry.next == text.size();
}

// Ends the paragraph the lines reached the end of: its last line takes its separator. A short
// paragraph's lines are kept for the next time it is seen.
void endParagraph(BrokenText& entry)
{
    const QString& text = entry.text;
    const qsizetype end = entry.paragraphEnd;
    const bool closed = end < text.size();
    if (closed && !entry.lines.empty())
        entry.lines.edit(entry.lines.size() - 1).length += 1;
    entry.next = closed ? end + 1 : text.size();
    if (closed && end + 1 - entry.paragraph <= kShortParagraph) {
        KnownLines& known = knownLines(entry.fontKey, entry.width);
        if (known.paragraphs.size() >= kKnownParagraphs)
            known.paragraphs.clear();
        std::vector<LaidLine> relative;
        for (std::size_t i = entry.lines.size(); i > 0 && entry.lines[i - 1].start >= entry.paragraph; --i) {
            LaidLine line = entry.lines[i - 1];
            line.start -= entry.paragraph;
            line.paragraph = 0;
            line.paragraphEnd -= entry.paragraph;
            relative.insert(relative.begin(), line);
        }
        const QStringView paragraph = QStringView(text).mid(entry.paragraph, end + 1 - entry.paragraph);
        known.paragraphs[qHash(paragraph)] = {paragraph.toString(), std::move(relative)};
    }
    afterParagraph(entry);
}

} // namespace

bool LineBreaker::firstLineOf(QTextLayout& layout, qsizetype length)
{
    // Qt counts glyphs, which a ligature or a cluster makes fewer than the characters.
    QTextLine line = layout.createLine();
    constexpr int kTries = 16;
    qsizetype columns = length;
    int direction = 0;
    for (int tries = 0; tries < kTries && columns > 0; ++tries) {
        line.setNumColumns(int(columns));
        if (line.textLength() == length)
            return true;
        const int step = line.textLength() < length ? 1 : -1;
        if (direction != 0 && step != direction)
            return false; // one column more or less steps over it: a glyph across that place
        direction = step;
        columns += step;
    }
    return false;
}

namespace {

// Keeps the lines `found` of a window of the paragraph being broken (`last`: the one that ends
// it); false when none is kept. A window's last line may end only because the window does, and Qt
// measures a line by what follows it too (kerning, the ink of its last glyph): the line before it,
// and any that ends within kWindowMargin characters of the window's end, are broken again in the
// next window.
bool keepLines(BrokenText& entry, std::vector<LaidLine>& found, bool last)
{
    if (!last && !found.empty()) {
        found.pop_back();
        if (!found.empty())
            found.pop_back();
        while (!found.empty() && found.back().start + found.back().length > found.back().paragraphEnd - kWindowMargin)
            found.pop_back();
    }
    if (found.empty())
        return false;
    for (const LaidLine& line : found)
        entry.lines.push_back(line);
    entry.next = found.back().start + found.back().length;
    if (last)
        endParagraph(entry);
    return true;
}

// Breaks the next window of a huge paragraph: Qt's lines of a few lines' worth of it, after the
// characters before it and the explicit formatting open before those, in the paragraph's
// direction; the next window starts where the first line not kept does. This is the one place the
// text layer may differ from Qt's layout of the whole paragraph, on purpose (that layout could
// stop the application): Qt breaks greedily, so the breaks are the same, and so is each line's
// order and each character's script, unless a run of neutral characters or numbers is longer than
// the context, or Qt itself shapes a run of one script and direction longer than 4096 characters
// in parts cut every 4096 (the windows are shaped across those cuts).
void breakWindow(const QFont& font, const Font& kitFont, BrokenText& entry)
{
    const QStringView paragraph = QStringView(entry.text).mid(entry.paragraph, entry.paragraphEnd - entry.paragraph);
    const qsizetype from = entry.next - entry.paragraph;
    // Read on from the window before, where it was read on this thread (holding the text keeps its
    // buffer from serving another one).
    thread_local QString readText;
    thread_local std::optional<OpenFormatting> read;
    thread_local std::optional<OpenFormatting::Closes> closes; // found once, when a window needs them
    // The length of window that holds enough lines, from the lines of the last one: a window of
    // letters with many marks holds a few lines in thousands of characters, found once rather than
    // by doubling each time.
    thread_local qsizetype enough = 0;
    const bool rightToLeft = entry.direction == Qt::RightToLeft;
    if (!readText.isSharedWith(entry.text) || readText.size() != entry.text.size() || !read
        || !read->isOf(paragraph, rightToLeft)) {
        readText = entry.text;
        read.emplace(paragraph, rightToLeft);
        closes.reset();
        enough = 0;
    }
    const auto closed = [&]() -> const OpenFormatting::Closes& {
        if (!closes) {
            closes.emplace();
            OpenFormatting whole(paragraph, rightToLeft, &*closes);
            whole.readTo(paragraph.size());
        }
        return *closes;
    };
    OpenFormatting& formatting = *read;
    const qsizetype first = firstWindowLength(entry.width, kitFont.pointSize());
    qsizetype length = std::max(first, enough);
    for (;;) {
        const qsizetype end = windowEnd(paragraph, from, from + length);
        const bool last = end == paragraph.size();
        countGiven(end - from);
        std::vector<LaidLine> found;
        qsizetype context = std::min(kWindowContext, from);
        if (context > 0 && paragraph.at(from - context).isLowSurrogate())
            --context;
        QString openers;
        QString closers;
        for (bool withOpeners = true;; --context) {
            if (withOpeners) {
                formatting.readTo(from - context);
                openers = formatting.openers();
            }
            closers.clear();
            if (!last)
                closers = formatting.closers(end, from - context, closed);
            const WholeParagraphs::Span span{paragraph.mid(from - context, end - from + context), context,
                                             entry.direction, openers, closers};
            const bool laidOut = WholeParagraphs::breakLines(
                font, span, entry.width, [&](qsizetype start, qsizetype count, double width) {
                    found.push_back({entry.paragraph + from + start, count, width, entry.paragraph + from,
                                     entry.paragraph + end, context, entry.direction});
                });
            if (laidOut)
                break;
            if (context == 0) {
                // Qt would not start a line after the openers alone: without them.
                withOpeners = false;
                openers.clear();
                context = 1;
            }
        }
        if (openers.isEmpty())
            entry.openers.remove(entry.paragraph + from);
        else
            entry.openers.insert(entry.paragraph + from, openers);
        if (closers.isEmpty())
            entry.closers.remove(entry.paragraph + from);
        else
            entry.closers.insert(entry.paragraph + from, closers);
        if (keepLines(entry, found, last)) {
            // The next window long enough for twice kWindowLines lines as long as these, and the
            // two broken again after them: fewer lines shaped and measured twice.
            const qsizetype kept = found.back().start + found.back().length - found.front().start;
            enough = std::max(first, kept / qsizetype(found.size()) * (2 * kWindowLines + 2));
            return;
        }
        length *= 2;
    }
}

// Begins the paragraph that starts at `entry.next`: takes its lines when it is short and known,
// or gives it to Qt whole (a window at a time when it is huge).
void beginParagraph(const QFont& font, BrokenText& entry)
{
    const QString& text = entry.text;
    const qsizetype from = entry.next;
    const qsizetype separator = text.indexOf(QChar::LineSeparator, from);
    entry.lastLayout.reset();
    entry.paragraph = from;
    entry.paragraphEnd = separator >= 0 ? separator : text.size();
    entry.windows = false;
    if (separator >= 0 && separator < from + kShortParagraph) {
        const KnownLines& known = knownLines(entry.fontKey, entry.width);
        if (const std::vector<LaidLine>* found = known.find(QStringView(text).mid(from, separator + 1 - from))) {
            for (LaidLine line : *found) {
                line.start += from;
                line.paragraph += from;
                line.paragraphEnd += from;
                entry.lines.push_back(line);
            }
            entry.next = separator + 1;
            afterParagraph(entry);
            return;
        }
    }
    const QStringView paragraph = QStringView(text).mid(from, entry.paragraphEnd - from);
    if (paragraph.size() > LineBreaker::kHugeParagraph) {
        entry.windows = true;
        entry.direction = paragraph.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        return;
    }
    countGiven(paragraph.size());
    WholeParagraphs::breakLines(
        font, {paragraph}, entry.width,
        [&](qsizetype start, qsizetype length, double width) {
            entry.lines.push_back({from + start, length, width, from, entry.paragraphEnd});
        },
        &entry.lastLayout);
    endParagraph(entry);
}

// Breaks the next lines of `entry`.
void breakNext(const QFont& font, const Font& kitFont, BrokenText& entry)
{
    const QString& text = entry.text;
    if (entry.next == 0 || text.at(entry.next - 1) == QChar::LineSeparator)
        beginParagraph(font, entry);
    if (entry.windows && !entry.done && entry.next < entry.paragraphEnd)
        breakWindow(font, kitFont, entry);
}

// The last texts broken on this thread, by font and width. A text that grows at its end (a
// streamed answer) keeps the lines before its last paragraph (before its last window where that
// paragraph is huge) and breaks only the rest again, so its cost follows the added text, not the
// whole; the same text again costs nothing.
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

// `entry` continued for `text`, which begins with its text: the lines of the paragraph that was
// open at its end are broken again.
void grow(BrokenText& entry, const QString& text)
{
    const qsizetype old = entry.text.size();
    entry.text = text;
    entry.widestOf = 0;
    entry.widest = 0;
    entry.done = false;
    if (entry.paragraphEnd != old)
        return; // the open paragraph was not begun
    const qsizetype separator = text.indexOf(QChar::LineSeparator, old);
    const qsizetype end = separator >= 0 ? separator : text.size();
    if (entry.windows && entry.paragraph < old) {
        // Its windows before the last are those it would be broken in afresh, unless the added
        // text sends it another way.
        const QStringView paragraph = QStringView(text).mid(entry.paragraph, end - entry.paragraph);
        const Qt::LayoutDirection direction = paragraph.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        if (direction == entry.direction) {
            const bool inParagraph = !entry.lines.empty() && entry.lines.back().start >= entry.paragraph;
            const qsizetype window = inParagraph ? entry.lines.back().paragraph : entry.paragraph;
            while (!entry.lines.empty() && entry.lines.back().start >= window)
                entry.lines.pop_back();
            entry.next = window;
            entry.paragraphEnd = end;
            return;
        }
    }
    while (!entry.lines.empty() && entry.lines.back().start >= entry.paragraph)
        entry.lines.pop_back();
    entry.lastLayout.reset();
    entry.next = entry.paragraph;
    entry.paragraphEnd = -1;
    entry.windows = false;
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
// a copy of its own (which shares the lines until it changes them).
// The layout of a kept text's last paragraph is kept beside it, so that the thread that paints it
// does not lay out again what a worker laid out; the most recently kept ones, within a bound of
// characters (about 40 bytes each, glyphs included): a long conversation's rows are kept in order,
// and the last are the ones shown first.
constexpr qsizetype kKeptLayoutCharacters = 1 << 18;
struct KeptTexts {
    std::mutex lock;
    QMultiHash<qsizetype, const BrokenText*> byLength;
    struct KeptLayout {
        std::shared_ptr<QTextLayout> layout;
        quint64 serial = 0;
    };
    QHash<const BrokenText*, KeptLayout> layouts;
    // Oldest first, by serial: an entry whose text went since, or kept another layout, names none.
    std::deque<std::pair<const BrokenText*, quint64>> layoutsInOrder;
    quint64 serial = 0;
    qsizetype layoutCharacters = 0;

    void forgetLayout(const BrokenText* kept)
    {
        if (const auto found = layouts.constFind(kept); found != layouts.constEnd()) {
            layoutCharacters -= found->layout->text().size();
            layouts.erase(found);
        }
    }
    void keepLayout(const BrokenText* kept, std::shared_ptr<QTextLayout> layout)
    {
        const qsizetype characters = layout->text().size();
        if (characters > kKeptLayoutCharacters)
            return;
        while (layoutCharacters + characters > kKeptLayoutCharacters && !layoutsInOrder.empty()) {
            const auto [oldest, oldSerial] = layoutsInOrder.front();
            layoutsInOrder.pop_front();
            if (const auto found = layouts.constFind(oldest); found != layouts.constEnd() && found->serial == oldSerial)
                forgetLayout(oldest);
        }
        layoutsInOrder.emplace_back(kept, ++serial);
        layoutCharacters += characters;
        layouts.insert(kept, {std::move(layout), serial});
        // Entries that name none are dropped once they outnumber the others.
        if (layoutsInOrder.size() > 2 * std::size_t(layouts.size()) + 64)
            std::erase_if(layoutsInOrder, [this](const auto& entry) {
                const auto found = layouts.constFind(entry.first);
                return found == layouts.constEnd() || found->serial != entry.second;
            });
    }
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
        copy.lastLayout = kept.layouts.value(&entry).layout;
        return copy;
    }
    return std::nullopt;
}

BrokenText& brokenText(const QFont& font, const QString& key, const QString& text, double width)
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
        grow(*grown, text);
        return *grown;
    }
    if (cache.size() >= kBrokenTexts)
        cache.erase(cache.begin());
    BrokenText& fresh = cache.emplace_back();
    fresh.fontKey = key;
    fresh.width = width;
    fresh.text = text;
    return fresh;
}

// Line `index` of the text, breaking only as far as it; none past the last line. A worker's long
// text is left broken in part once the application is going: nobody will see it.
const LaidLine* lineAt(const QFont& font, const Font& kitFont, BrokenText& entry, std::size_t index)
{
    while (entry.lines.size() <= index && !entry.done && !Dispatch::globalStopping())
        breakNext(font, kitFont, entry);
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
            texts.forgetLayout(kept);
        }
        delete kept;
    };
    auto* copy = new BrokenText(*entry);
    std::shared_ptr<QTextLayout> layout = std::exchange(copy->lastLayout, nullptr); // kept beside it
    std::shared_ptr<const BrokenText> kept(copy, forget);
    KeptTexts& texts = keptTexts();
    std::lock_guard lock(texts.lock);
    texts.byLength.insert(kept->text.size(), kept.get());
    if (layout)
        texts.keepLayout(kept.get(), std::move(layout));
    return kept;
}

void LineBreaker::breakAhead(const Font& kitFont, const QString& text, double width)
{
    const QFont font = kitFont.toQt();
    BrokenText& entry = brokenText(font, font.key(), normalised(text), std::max(0.0, width));
    while (!entry.done && !Dispatch::globalStopping())
        breakNext(font, kitFont, entry);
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
    BrokenText& entry = brokenText(font, font.key(), text, std::max(0.0, limit.width));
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
