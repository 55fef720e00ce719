#include "kit/text/OpenFormatting.h"

#include <algorithm>

namespace kit {

namespace {
constexpr char16_t kLeftToRightEmbedding = 0x202A, kRightToLeftEmbedding = 0x202B, kPopFormatting = 0x202C,
                   kLeftToRightOverride = 0x202D, kRightToLeftOverride = 0x202E, kLeftToRightIsolate = 0x2066,
                   kRightToLeftIsolate = 0x2067, kFirstStrongIsolate = 0x2068, kPopIsolate = 0x2069,
                   kLeftToRightMark = 0x200E, kRightToLeftMark = 0x200F, kParagraphSeparator = 0x2029;
constexpr int kDeepest = 125;
// How far a first strong isolate's direction is looked for.
constexpr qsizetype kFirstStrongLookAhead = 1 << 16;
// The brackets rule BD16 keeps open at once; past them it pairs none more in the run.
constexpr std::size_t kOpenBrackets = 63;
} // namespace

OpenFormatting::OpenFormatting(QStringView paragraph, bool rightToLeft, Closes* closes)
    : paragraph(paragraph)
    , baseLevel(rightToLeft ? 1 : 0)
    , closes(closes)
{
}

bool OpenFormatting::isOf(QStringView other, bool rightToLeft) const
{
    return other.data() == paragraph.data() && other.size() == paragraph.size() && baseLevel == (rightToLeft ? 1 : 0);
}

void OpenFormatting::readTo(qsizetype to)
{
    if (to < at)
        *this = OpenFormatting(paragraph, baseLevel == 1, closes);
    for (; at < to; ++at)
        read(at);
}

QString OpenFormatting::openers()
{
    QString found;
    for (Opened& opened : stack) {
        if (opened.opener == kFirstStrongIsolate)
            opened.opener = firstStrongIsRightToLeft(opened.at + 1) ? kRightToLeftIsolate : kLeftToRightIsolate;
        if (isIsolate(opened.opener))
            found += standIn(opened.before);
        found += QChar(opened.opener);
    }
    // Under an override every character is strong: nothing before decides anything.
    if (overridden())
        return found;
    return found + standIn(run());
}

bool OpenFormatting::overridden() const
{
    return !stack.empty() && (stack.back().opener == kLeftToRightOverride || stack.back().opener == kRightToLeftOverride);
}

QString OpenFormatting::closers(qsizetype end, qsizetype from, const std::function<const Closes&()>& closed)
{
    OpenFormatting atEnd = *this;
    atEnd.readTo(end);
    const std::size_t depth = atEnd.stack.size();
    const qsizetype innermost = depth > 0 ? atEnd.stack.back().at : -1;
    if (!(ahead.from >= 0 && ahead.from <= end && end < ahead.until && ahead.depth == depth && ahead.innermost == innermost)) {
        // Read on to what decides, however far: the next windows, ending before it at this level,
        // take what was found.
        Closes next;
        OpenFormatting reader = atEnd;
        reader.closes = &next;
        reader.pending.assign(depth + 1, {});
        reader.pending[depth].push_back(-1);
        while (reader.at < paragraph.size() && reader.pending.size() > depth && !reader.pending[depth].empty())
            reader.readTo(reader.at + 1);
        ahead = {end, reader.at, depth, innermost, next.isolates.value(-1)};
    }
    // The brackets open here that close later, and what of each direction they hold past here.
    std::vector<qsizetype> places;
    qsizetype last = -1;
    for (const Bracket& bracket : atEnd.run().brackets) {
        const qsizetype closer = closed().brackets.value(bracket.at, -1);
        if (closer >= 0) {
            places.push_back(closer);
            last = std::max(last, closer);
        }
    }
    QString found;
    if (places.empty()) {
        found = standIn(ahead.found);
    } else {
        for (const bool rightToLeft : {false, true}) {
            if (const qsizetype strong = firstStrongAfter(atEnd, end, last, rightToLeft); strong >= 0)
                places.push_back(strong);
        }
        if (ahead.found.mark != 0)
            found += QChar(ahead.found.mark);
        else if (ahead.found.after >= 0)
            places.push_back(ahead.found.after);
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        for (const qsizetype place : places)
            found += characterAt(place);
    }
    for (auto opened = atEnd.stack.rbegin(); opened != atEnd.stack.rend() && opened->at >= from; ++opened) {
        if (!isIsolate(opened->opener))
            continue;
        const auto close = closed().isolates.constFind(opened->at); // read once, when an isolate asks
        if (close == closed().isolates.constEnd())
            continue;
        found += QChar(kPopIsolate);
        found += standIn(*close);
    }
    return found;
}

qsizetype OpenFormatting::firstStrongAfter(const OpenFormatting& atEnd, qsizetype end, qsizetype limit, bool rightToLeft)
{
    FirstStrong& known = firstStrong[rightToLeft ? 1 : 0];
    const std::size_t depth = atEnd.stack.size();
    const qsizetype innermost = depth > 0 ? atEnd.stack.back().at : -1;
    const bool same = known.depth == depth && known.innermost == innermost && known.from >= 0 && known.from <= end && end <= known.to;
    if (same && (known.first >= end || (known.first < 0 && limit <= known.to)))
        return known.first >= 0 && known.first < limit ? known.first : -1;
    // Read on from where the last look ended when it found none past here; else from here. Only
    // what lies at this level counts: isolates are skipped (a bracket pair holds no change of
    // embedding).
    qsizetype i = same && known.first < 0 ? known.to : end;
    if (!(same && known.first < 0))
        known = {end, end, depth, innermost, -1};
    int isolates = 0;
    bool leftToRightBefore = !atEnd.readsRightToLeftBefore();
    for (; i < limit; ++i) {
        const char16_t c = paragraph.at(i).unicode();
        if (isIsolate(c)) {
            ++isolates;
            continue;
        }
        if (c == kPopIsolate) {
            isolates = std::max(0, isolates - 1);
            continue;
        }
        if (isolates > 0 || QChar::isLowSurrogate(c))
            continue;
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < paragraph.size() && paragraph.at(i + 1).isLowSurrogate();
        const QChar::Direction direction = QChar::direction(pair ? QChar::surrogateToUcs4(c, paragraph.at(i + 1).unicode()) : char32_t(c));
        bool strong = true;
        bool reads = false;
        switch (direction) {
        case QChar::DirL: reads = false; leftToRightBefore = true; break;
        case QChar::DirR:
        case QChar::DirAL: reads = true; leftToRightBefore = false; break;
        case QChar::DirEN: reads = !leftToRightBefore; break; // rule W7
        case QChar::DirAN: reads = true; break;
        default: strong = false; break;
        }
        if (strong && reads == rightToLeft) {
            known.first = i;
            break;
        }
    }
    known.to = std::max(known.to, i);
    return known.first >= 0 && known.first < limit ? known.first : -1;
}

QStringView OpenFormatting::characterAt(qsizetype i) const
{
    const bool pair = i + 1 < paragraph.size() && paragraph.at(i).isHighSurrogate() && paragraph.at(i + 1).isLowSurrogate();
    return paragraph.mid(i, pair ? 2 : 1);
}

QString OpenFormatting::standIn(const Close& close) const
{
    return close.mark != 0 ? QString(QChar(close.mark)) : close.after >= 0 ? characterAt(close.after).toString() : QString();
}

QString OpenFormatting::standIn(const Run& run) const
{
    // The characters that decide, in the order they came: the last strong character and the
    // number after it, and for each bracket open what decided the direction before it, the
    // bracket itself and the first strong character of each direction after it.
    std::vector<qsizetype> places;
    const auto decider = [&](qsizetype strong, qsizetype number) {
        if (strong >= 0)
            places.push_back(strong);
        if (number > strong)
            places.push_back(number);
    };
    decider(run.strong, run.number);
    for (const Bracket& bracket : run.brackets) {
        decider(bracket.strong, bracket.number);
        places.push_back(bracket.at);
        for (const qsizetype strong : {bracket.leftToRight, bracket.rightToLeft}) {
            if (strong >= 0)
                places.push_back(strong);
        }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    QString found;
    if (run.start != 0)
        found += QChar(run.start); // the run's start, before all of it
    for (const qsizetype place : places)
        found += characterAt(place);
    return found;
}

bool OpenFormatting::firstStrongIsRightToLeft(qsizetype from) const
{
    int depth = 0;
    const qsizetype end = std::min(paragraph.size(), from + kFirstStrongLookAhead);
    for (qsizetype i = from; i < end; ++i) {
        const char16_t c = paragraph.at(i).unicode();
        if (c == kLeftToRightIsolate || c == kRightToLeftIsolate || c == kFirstStrongIsolate) {
            ++depth;
        } else if (c == kPopIsolate) {
            if (depth-- == 0)
                return false;
        } else if (depth == 0) {
            const char32_t u =
                QChar::isHighSurrogate(c) && i + 1 < end ? QChar::surrogateToUcs4(c, paragraph.at(i + 1).unicode()) : char32_t(c);
            switch (QChar::direction(u)) {
            case QChar::DirL: return false;
            case QChar::DirR:
            case QChar::DirAL: return true;
            default: break;
            }
        }
    }
    return false;
}

bool OpenFormatting::readsRightToLeft(const Run& run, qsizetype at) const
{
    const QStringView c = characterAt(at);
    const QChar::Direction direction =
        QChar::direction(c.size() == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : char32_t(c.at(0).unicode()));
    if (direction == QChar::DirL)
        return false;
    if (direction != QChar::DirEN)
        return true;
    // A European number after left-to-right text reads left to right (rule W7).
    if (run.strong >= 0)
        return readsRightToLeft(run, run.strong);
    return run.start != 0 ? run.start == kRightToLeftMark : level() % 2 == 1;
}

bool OpenFormatting::readsRightToLeftBefore() const
{
    const Run& current = stack.empty() ? baseRun : stack.back().run;
    if (current.strong >= 0)
        return readsRightToLeft(current, current.strong);
    return current.start != 0 ? current.start == kRightToLeftMark : level() % 2 == 1;
}

// A strong character or number read at the level open: each bracket open that holds none of its
// direction yet now does (an outer bracket holds all an inner one does).
void OpenFormatting::strongRead(qsizetype at)
{
    Run& current = run();
    const bool rightToLeft = readsRightToLeft(current, at);
    for (auto bracket = current.brackets.rbegin(); bracket != current.brackets.rend(); ++bracket) {
        qsizetype& first = rightToLeft ? bracket->rightToLeft : bracket->leftToRight;
        if (first >= 0)
            break;
        first = at;
    }
}

// A neutral character that may be a bracket (rule BD16): an opening one is kept with what decides
// its direction before it; a closing one closes the innermost bracket it pairs with and those
// inside it.
void OpenFormatting::bracketRead(qsizetype at, char16_t c)
{
    Run& current = run();
    const QChar::Category category = QChar::category(char32_t(c));
    if (category == QChar::Punctuation_Open) {
        const char16_t closer = char16_t(QChar::mirroredChar(c));
        if (closer == c)
            return;
        if (current.brackets.size() >= kOpenBrackets) {
            current.brackets.clear(); // BD16 pairs none more in this run
            return;
        }
        current.brackets.push_back({closer, at, current.strong, current.number});
    } else if (category == QChar::Punctuation_Close) {
        for (auto bracket = current.brackets.rbegin(); bracket != current.brackets.rend(); ++bracket) {
            if (bracket->closer == c) {
                if (closes)
                    closes->brackets.insert(bracket->at, at);
                current.brackets.erase(std::next(bracket).base(), current.brackets.end());
                return;
            }
        }
    }
}

// The isolates closed at the level now read, waiting for what decides the direction after them.
void OpenFormatting::decide(qsizetype after, char16_t mark)
{
    if (closes && pending.size() > stack.size()) {
        for (const qsizetype opened : pending[stack.size()]) {
            Close& close = closes->isolates[opened];
            close.after = after;
            close.mark = mark;
        }
        pending[stack.size()].clear();
    }
}

// What is pending at levels no longer open ends with their runs.
void OpenFormatting::closed()
{
    if (pending.size() > stack.size() + 1)
        pending.resize(stack.size() + 1);
}

void OpenFormatting::open(char16_t opener, qsizetype position, bool rightToLeft, bool isolate)
{
    const int next = rightToLeft ? (level() + 1) | 1 : (level() + 2) & ~1;
    if (next <= kDeepest && overflowIsolates == 0 && overflowEmbeddings == 0) {
        if (!isolate)
            decide(-1, rightToLeft ? kRightToLeftMark : kLeftToRightMark);
        stack.push_back({opener, position, next, {}, run()});
        if (isolate)
            ++validIsolates;
    } else if (isolate) {
        ++overflowIsolates;
    } else if (overflowIsolates == 0) {
        ++overflowEmbeddings;
    }
}

// A paragraph separator ends whatever is open (rule X8); the run after it starts in the direction
// of the deepest level it ends.
void OpenFormatting::endParagraph()
{
    overflowIsolates = 0;
    overflowEmbeddings = 0;
    validIsolates = 0;
    if (stack.empty())
        return;
    const int left = std::max(level(), baseLevel);
    stack.clear();
    closed();
    baseRun = {-1, -1, left % 2 ? kRightToLeftMark : kLeftToRightMark, {}};
}

bool OpenFormatting::isIsolate(char16_t c)
{
    return c == kLeftToRightIsolate || c == kRightToLeftIsolate || c == kFirstStrongIsolate;
}

void OpenFormatting::read(qsizetype i)
{
    const char16_t c = paragraph.at(i).unicode();
    switch (c) {
    case kLeftToRightEmbedding:
    case kLeftToRightOverride: open(c, i, false, false); break;
    case kRightToLeftEmbedding:
    case kRightToLeftOverride: open(c, i, true, false); break;
    case kLeftToRightIsolate: open(c, i, false, true); break;
    case kRightToLeftIsolate: open(c, i, true, true); break;
    case kFirstStrongIsolate: open(c, i, firstStrongIsRightToLeft(i + 1), true); break;
    case kParagraphSeparator: endParagraph(); break;
    case kPopIsolate:
        if (overflowIsolates > 0) {
            --overflowIsolates;
        } else if (validIsolates > 0) {
            overflowEmbeddings = 0;
            while (!isIsolate(stack.back().opener))
                stack.pop_back();
            const qsizetype opened = stack.back().at;
            stack.pop_back();
            --validIsolates;
            if (closes) {
                closed();
                closes->isolates.insert(opened, {});
                pending.resize(std::max(pending.size(), stack.size() + 1));
                pending[stack.size()].push_back(opened);
            }
        }
        break;
    case kPopFormatting:
        if (overflowIsolates > 0) {
        } else if (overflowEmbeddings > 0) {
            --overflowEmbeddings;
        } else if (!stack.empty() && !isIsolate(stack.back().opener)) {
            // The level's run starts again, in the direction of the level left.
            const int left = stack.back().level;
            stack.pop_back();
            closed();
            run() = {-1, -1, left % 2 ? kRightToLeftMark : kLeftToRightMark, {}};
        }
        break;
    default: {
        if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(paragraph.at(i - 1).unicode()))
            break;
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < paragraph.size() && paragraph.at(i + 1).isLowSurrogate();
        switch (QChar::direction(pair ? QChar::surrogateToUcs4(c, paragraph.at(i + 1).unicode()) : char32_t(c))) {
        case QChar::DirL:
        case QChar::DirR:
        case QChar::DirAL:
            strongRead(i);
            run().strong = i;
            run().number = -1;
            run().start = 0;
            decide(i, 0);
            break;
        case QChar::DirEN:
        case QChar::DirAN:
            strongRead(i);
            run().number = i;
            decide(i, 0);
            break;
        case QChar::DirON:
            if (!pair && !overridden())
                bracketRead(i, c);
            break;
        default: break;
        }
        break;
    }
    }
}

} // namespace kit
