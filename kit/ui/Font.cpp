#include "kit/ui/Font.h"

#include "kit/core/Locale.h"
#include "kit/core/Log.h"
#include "kit/ui/BlankFont.h"
#include "kit/ui/FontWarmUp.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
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
    BrokenText* broken = nullptr;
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
    // Whether each paragraph drawn so far reads right to left, by where it starts.
    QHash<qsizetype, bool> directions;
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
    // Drawn from its picture among other text: it uses the colour emoji face, and nothing of it
    // reaches outside its advance (a sequence Qt draws as several pictures, as well as one).
    bool pictured = false;
    // What Qt is given in such a cluster's place when it shares a line with other text: a character
    // of a text face that breaks lines with its neighbours as the cluster does, followed by the
    // spacing that makes its advance the cluster's. None where no character breaks as it does.
    QChar standIn;
    qint64 spacing = 0; // in 1/64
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

// Characters drawn by the text faces that stand in for colour emoji when Qt breaks or draws a line
// with words: a CJK symbol for those that break as ideographs, the copyright sign for those that
// break as letters. Neither is a colour emoji, and neither reaches past its advance.
const std::array<QChar, 2> kStandIns = {QChar(0x3013), QChar(0x00A9)};

// Line breaks Qt finds in `text`.
std::vector<qsizetype> lineBreaksIn(QStringView text)
{
    std::vector<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.data(), text.size());
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        breaks.push_back(at);
    return breaks;
}

// The stand-in that breaks lines as `cluster` does next to a sample of neighbours; none when none
// comes close.
QChar standInFor(const QString& cluster)
{
    thread_local QHash<QString, QChar> chosen;
    if (chosen.size() >= kKnownClusters)
        chosen.clear();
    const auto found = chosen.constFind(cluster);
    if (found != chosen.constEnd())
        return *found;
    static const QString neighbours =
        QStringLiteral("a1%$()[]\",-./:;!?' \u00A0\u2014\u2026\u201C\u201D\u3001\u3002\u300C\u300D\u4E2D\u30A2\uAC00\u05D0\u0627")
        + QStringLiteral("\U0001F600\U0001F389\u2728");
    // Whether a line may break before and after `middle`.
    const auto breaks = [](const QString& before, const QString& middle, const QString& after) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, before + middle + after);
        finder.setPosition(before.size());
        const bool first = finder.isAtBoundary();
        finder.setPosition(before.size() + middle.size());
        return std::pair(first, finder.isAtBoundary());
    };
    // The one that breaks differently least often; a few differences (a flag before "%") are found
    // where they occur, and that cluster is then left to Qt.
    QChar standIn;
    int fewest = int(neighbours.size()) / 4 + 1;
    for (QChar candidate : kStandIns) {
        int differences = 0;
        for (qsizetype i = 0; differences < fewest && i < neighbours.size(); ++i) {
            const QString n = neighbours.at(i).isHighSurrogate() ? neighbours.mid(i++, 2) : neighbours.mid(i, 1);
            differences += breaks(n, cluster, n) != breaks(n, QString(candidate), n);
        }
        if (differences < fewest) {
            fewest = differences;
            standIn = candidate;
        }
    }
    chosen.insert(cluster, standIn);
    return standIn;
}

// Lays out the whole of `layout`'s text on one line, however wide, and gives that line.
QTextLine aloneOnALine(QTextLayout& layout)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(Font::kUnlimited);
    layout.endLayout();
    return line;
}

// The advance of `text` alone on a line, in 1/64.
qint64 advanceOf(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    return qRound64(aloneOnALine(layout).naturalTextWidth() * 64);
}

// A cluster alone, as Qt lays it out: its advance, and whether it is drawn in the colour emoji face
// alone with no glyph reaching past its advance (so that the end of a line is its advance).
Cluster clusterOf(const QFont& font, const QString& fontKey, const QString& cluster)
{
    // Several fonts take turns on one screen (a bubble's text, its notice, a title).
    constexpr int kClusterFonts = 8;
    thread_local QHash<QString, QHash<QString, Cluster>> byFont;
    if (byFont.size() >= kClusterFonts && !byFont.contains(fontKey))
        byFont.clear();
    QHash<QString, Cluster>& clusters = byFont[fontKey];
    if (clusters.size() >= kKnownClusters)
        clusters.clear();
    const auto found = clusters.constFind(cluster);
    if (found != clusters.constEnd())
        return *found;
    QTextLayout layout(cluster, font);
    layout.setCacheEnabled(true);
    const QTextLine line = aloneOnALine(layout);
    Cluster measured;
    measured.advance = qRound64(line.naturalTextWidth() * 64);
    // Qt may give the joiners and selectors inside a sequence to a text face, which draws nothing.
    measured.colourEmoji = line.textLength() == cluster.size();
    bool drawn = false;
    bool inside = line.textLength() == cluster.size();
    const double end = line.naturalTextWidth() + 1e-6;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        const bool emoji = face.familyName() == kEmojiFamily;
        drawn = drawn || emoji;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i) {
            const QRectF box = face.boundingRect(glyphs[i]);
            measured.colourEmoji = measured.colourEmoji && (emoji ? box.right() <= advances[i].x() + 1e-6 : box.isEmpty());
            if (!box.isEmpty() && i < positions.size())
                inside = inside && positions[i].x() + box.left() >= -1e-6 && positions[i].x() + box.right() <= end;
        }
    }
    measured.colourEmoji = measured.colourEmoji && drawn;
    measured.pictured = inside && drawn;
    if (measured.pictured) {
        measured.standIn = standInFor(cluster);
        if (!measured.standIn.isNull())
            measured.spacing = measured.advance - advanceOf(font, QString(measured.standIn));
    }
    return *clusters.insert(cluster, measured);
}

// Whether a regional indicator (half of a flag) starts at `at`.
bool regionalIndicatorAt(QStringView text, qsizetype at)
{
    if (at < 0 || at + 1 >= text.size() || !text.at(at).isHighSurrogate())
        return false;
    const char32_t c = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Could the cluster starting with `c` be a colour emoji? A quick look that spares prose the rest.
bool mayBeEmoji(QChar c) { return c.isHighSurrogate() || (c.unicode() >= 0x2000 && c.unicode() < 0x3300); }

// A spaced stand-in is a format change, and Qt shapes each format range as an item of its own,
// looking its font up again: a megabyte of words with emoji cost five to ten times prose. So where
// it can, a cluster's stand-in is a character of a face made here of blank glyphs, one per multiple
// of the emoji's advance, placed after the text faces: Qt takes it with no format change. Its
// characters are symbols that no text face here has and text hardly ever holds, of the common
// script and neutral in direction as emoji are (so runs and paragraphs read as with the emoji),
// breaking as ideographs (mahjong tiles) or as letters (alchemical symbols); a piece that holds one
// itself keeps spaced stand-ins.
constexpr int kSpacerMultiples = 4;
constexpr char32_t kIdeographSpacers = 0x1F000;
constexpr char32_t kLetterSpacers = 0x1F700;
constexpr int kMostSpacerPixels = 256; // units per em are 64 a pixel, at most 16384

// Characters of the face, by whether they break as ideographs and by multiple (1 to kSpacerMultiples).
char32_t spacerCharacter(bool ideograph, int multiple)
{
    return (ideograph ? kIdeographSpacers : kLetterSpacers) + char32_t(multiple - 1);
}

// Whether `text` holds a character of a spacer face.
bool holdsSpacer(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (!text.at(i).isHighSurrogate() || !text.at(i + 1).isLowSurrogate())
            continue;
        const char32_t c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        if ((c >= kIdeographSpacers && c < kIdeographSpacers + kSpacerMultiples)
            || (c >= kLetterSpacers && c < kLetterSpacers + kSpacerMultiples))
            return true;
    }
    return false;
}

// The family of the spacer face for a pixel size and an emoji advance (1/64), made and added to the
// font database on the first call, by whichever thread; empty when it could not be made.
QString spacerFamily(int pixelSize, qint64 unit)
{
    static std::mutex lock;
    static std::map<std::pair<int, qint64>, QString> made;
    std::lock_guard guard(lock);
    const auto [at, first] = made.try_emplace({pixelSize, unit});
    if (!first)
        return at->second;
    std::vector<BlankFont::Glyph> glyphs;
    for (const bool ideograph : {true, false}) {
        for (int multiple = 1; multiple <= kSpacerMultiples; ++multiple) {
            if (unit * multiple <= std::numeric_limits<quint16>::max())
                glyphs.push_back({spacerCharacter(ideograph, multiple), quint16(unit * multiple)});
        }
    }
    const QString family = QStringLiteral("Kit Emoji Spacers %1 %2").arg(pixelSize).arg(unit);
    const QByteArray face = pixelSize <= kMostSpacerPixels ? BlankFont::make(family, 64 * pixelSize, glyphs) : QByteArray();
    const int id = face.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(face);
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family))
        at->second = family;
    else
        qCWarning(lcKit) << "no spacer face for emoji at" << pixelSize << "px: emoji among words take spaced stand-ins";
    return at->second;
}

// A font's spacer face as this thread uses it: the font with the face after its own families, and
// which of the face's characters Qt takes from it at their advance.
struct Spacers {
    QFont font;
    qint64 unit = 0;
    std::array<bool, 2 * kSpacerMultiples> usable{};

    [[nodiscard]] QString characterFor(qint64 advance, QChar spacedStandIn) const
    {
        if (unit <= 0 || advance % unit != 0 || advance / unit < 1 || advance / unit > kSpacerMultiples)
            return {};
        const bool ideograph = spacedStandIn == kStandIns[0];
        const int multiple = int(advance / unit);
        if (!usable[std::size_t((ideograph ? 0 : kSpacerMultiples) + multiple - 1)])
            return {};
        const char32_t c = spacerCharacter(ideograph, multiple);
        return QString::fromUcs4(&c, 1);
    }
};

const Spacers& spacersFor(const QFont& font, const QString& fontKey)
{
    constexpr int kSpacerFonts = 8;
    thread_local QHash<QString, Spacers> byFont;
    const auto found = byFont.constFind(fontKey);
    if (found != byFont.constEnd())
        return *found;
    if (byFont.size() >= kSpacerFonts)
        byFont.clear();
    Spacers spacers;
    // A single emoji's advance; sequences drawn as several pictures take its multiples.
    const Cluster reference = clusterOf(font, fontKey, QStringLiteral("\U0001F389"));
    const QString family = reference.pictured ? spacerFamily(font.pixelSize(), reference.advance) : QString();
    if (!family.isEmpty()) {
        spacers.font = font;
        spacers.font.setFamilies(font.families() << family);
        spacers.unit = reference.advance;
        for (const bool ideograph : {true, false}) {
            for (int multiple = 1; multiple <= kSpacerMultiples; ++multiple) {
                const char32_t c = spacerCharacter(ideograph, multiple);
                QTextLayout layout(QString::fromUcs4(&c, 1), spacers.font);
                const QTextLine line = aloneOnALine(layout);
                const QList<QGlyphRun> runs = layout.glyphRuns();
                spacers.usable[std::size_t((ideograph ? 0 : kSpacerMultiples) + multiple - 1)] =
                    runs.size() == 1 && runs.front().rawFont().familyName() == family
                    && qRound64(line.naturalTextWidth() * 64) == reference.advance * multiple;
            }
        }
    }
    return *byFont.insert(fontKey, spacers);
}

// A piece of text as Qt is given it when colour emoji share its lines with other text: each such
// cluster replaced by its stand-in of the cluster's advance (a spacer, or a character spaced to
// it). Qt then breaks and places the piece as it would the text itself, without opening an
// emoji's picture.
struct StandIns {
    struct Place {
        qsizetype at = 0;     // of the stand-in in `text`
        qsizetype length = 0; // of the cluster in the piece
        qsizetype standInLength = 1;
        qsizetype shift = 0;  // characters the piece has more than `text` up to and with this one
    };
    QString text;
    QFont font; // with the spacer face when a stand-in is one of its characters
    QList<QTextLayout::FormatRange> formats;
    std::vector<Place> places;

    // The position in the piece of position `at` of `text`.
    [[nodiscard]] qsizetype inPiece(qsizetype at) const
    {
        const auto after = std::upper_bound(places.begin(), places.end(), at,
                                            [](qsizetype position, const Place& place) { return position <= place.at; });
        return after == places.begin() ? at : at + std::prev(after)->shift;
    }
};

// The stand-ins for `piece`; none when no colour emoji in it takes one. A colour emoji without one
// (its neighbours break otherwise beside a stand-in) is left to Qt, and counted.
std::optional<StandIns> standInsFor(const QFont& font, const QString& fontKey, QStringView piece)
{
    if (std::none_of(piece.begin(), piece.end(), mayBeEmoji))
        return std::nullopt;
    struct Found {
        qsizetype start;
        qsizetype length;
        Cluster cluster;
        bool replaced;
    };
    std::vector<Found> found;
    qint64 colourEmoji = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece.data(), piece.size());
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; start = end, end = graphemes.toNextBoundary()) {
        if (!mayBeEmoji(piece.at(start)))
            continue;
        // Qt's clusters may split a flag's two letters (after other emoji); the line never breaks
        // between them, and the face draws them as one flag.
        if (end - start == 2 && regionalIndicatorAt(piece, start) && regionalIndicatorAt(piece, end)) {
            const qsizetype next = graphemes.toNextBoundary();
            end = next > 0 ? next : end;
        }
        const Cluster cluster = clusterOf(font, fontKey, piece.mid(start, end - start).toString());
        colourEmoji += cluster.pictured;
        if (cluster.pictured && !cluster.standIn.isNull())
            found.push_back({start, end - start, cluster, true});
    }
    if (found.empty()) {
        breakStats.emojiShaped += colourEmoji;
        return std::nullopt;
    }
    const std::vector<qsizetype> breaks = lineBreaksIn(piece);
    const Spacers* spacers = holdsSpacer(piece) ? nullptr : &spacersFor(font, fontKey);
    // A stand-in whose neighbour breaks otherwise than beside its cluster is taken back, and the
    // piece tried again; rarely more than once.
    constexpr int kTries = 4;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        StandIns result;
        result.text.reserve(piece.size());
        result.font = font;
        qsizetype copied = 0;
        qsizetype shift = 0;
        for (const Found& f : found) {
            if (!f.replaced)
                continue;
            result.text += piece.mid(copied, f.start - copied);
            const QString spacer = spacers ? spacers->characterFor(f.cluster.advance, f.cluster.standIn) : QString();
            if (!spacer.isEmpty()) {
                shift += f.length - spacer.size();
                result.places.push_back({result.text.size(), f.length, spacer.size(), shift});
                result.font = spacers->font;
                result.text += spacer;
                copied = f.start + f.length;
                continue;
            }
            shift += f.length - 1;
            result.places.push_back({result.text.size(), f.length, 1, shift});
            QTextLayout::FormatRange* last = result.formats.isEmpty() ? nullptr : &result.formats.last();
            if (last && last->start + last->length == result.text.size()
                && last->format.fontLetterSpacing() == f.cluster.spacing / 64.0) {
                ++last->length;
            } else {
                QTextCharFormat spaced;
                spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                spaced.setFontLetterSpacing(f.cluster.spacing / 64.0);
                result.formats.append({int(result.text.size()), 1, spaced});
            }
            result.text += f.cluster.standIn;
            copied = f.start + f.length;
        }
        result.text += piece.mid(copied);
        // Every break where the piece has one, and no other.
        std::vector<qsizetype> differing;
        const std::vector<qsizetype> standInBreaks = lineBreaksIn(result.text);
        std::vector<qsizetype> mapped;
        mapped.reserve(standInBreaks.size());
        for (qsizetype at : standInBreaks)
            mapped.push_back(result.inPiece(at));
        std::set_symmetric_difference(breaks.begin(), breaks.end(), mapped.begin(), mapped.end(),
                                      std::back_inserter(differing));
        if (differing.empty()) {
            breakStats.emojiShaped += colourEmoji - qint64(result.places.size());
            return result;
        }
        bool changed = false;
        for (Found& f : found) {
            const bool beside = std::binary_search(differing.begin(), differing.end(), f.start)
                                || std::binary_search(differing.begin(), differing.end(), f.start + f.length);
            if (f.replaced && beside) {
                f.replaced = false;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    breakStats.emojiShaped += colourEmoji;
    return std::nullopt;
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
        const Cluster cluster = clusterOf(font, fontKey, window.mid(start, end - start).toString());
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
    const QChar last = line.at(end - 1);
    if (!last.isSurrogate() && !last.isMark()) {
        // A colour emoji of one character ("✨") too: Qt would decode its picture for its bearing.
        if (!mayBeEmoji(last) || !clusterOf(font, fontKey, QString(last)).colourEmoji)
            bearing = metrics.rightBearing(last);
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
    while (start - 2 >= from && regionalIndicatorAt(text, start - 2))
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
        const std::optional<StandIns> standIns = standInsFor(font, entry.fontKey, piece);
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
        grown->directions.clear(); // the last paragraph may have grown its first strong character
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

// Whether the paragraph holding position `at` of the text reads right to left. Qt decides that
// from its first strong character, as a text input does for each paragraph.
bool rightToLeftAt(BrokenText& entry, qsizetype at)
{
    constexpr int kKnownDirections = 4096;
    const QStringView text(entry.text);
    const qsizetype start = text.left(at).lastIndexOf(QChar::LineSeparator) + 1;
    const auto known = entry.directions.constFind(start);
    if (known != entry.directions.constEnd())
        return *known;
    qsizetype end = text.indexOf(QChar::LineSeparator, start);
    if (end < 0)
        end = text.size();
    const bool rightToLeft = text.mid(start, end - start).isRightToLeft();
    if (entry.directions.size() >= kKnownDirections)
        entry.directions.clear();
    entry.directions.insert(start, rightToLeft);
    return rightToLeft;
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

// Whether clusters may be drawn from their pictures: the painter moves whole device pixels.
bool paintsClusters(const QPainter& painter)
{
    return painter.deviceTransform().type() <= QTransform::TxTranslate && painter.device()->devicePixelRatio() == 1;
}

// Draws each of `clusters` (start in `text`, length, pen position in device 1/64 units) from its
// picture, on a baseline at device `y` (1/64).
struct PlacedCluster {
    qsizetype start;
    qsizetype length;
    qint64 x;
};
void drawClusters(QPainter& painter, const QFont& font, const QString& fontKey, QStringView text,
                  const std::vector<PlacedCluster>& clusters, qint64 y, const QColor& color)
{
    painter.save();
    painter.resetTransform();
    // What the device still adds: a widget's place in the window it is painted into.
    const QPointF device = painter.deviceTransform().map(QPointF(0, 0));
    const auto pixelOf = [](qint64 at) { return at >= 0 ? at / kSubpixel : -((-at + kSubpixel - 1) / kSubpixel); };
    const qint64 pixelY = pixelOf(y);
    for (const PlacedCluster& placed : clusters) {
        const qint64 pixelX = pixelOf(placed.x);
        const PaintedCluster& image =
            paintedCluster(font, fontKey, text.mid(placed.start, placed.length).toString(),
                           QPoint(int(placed.x - pixelX * kSubpixel), int(y - pixelY * kSubpixel)), color,
                           painter.renderHints());
        if (!image.image.isNull())
            painter.drawImage(QPointF(double(pixelX), double(pixelY)) - device + image.offset, image.image);
    }
    painter.restore();
}

// Draws `line` at `origin` (its baseline) from painted clusters when it is a line of colour emoji
// and the painter moves whole device pixels; false (nothing drawn) otherwise.
bool drawEmojiLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView line, QPointF origin,
                   const QColor& color)
{
    if (line.isEmpty() || !mayBeEmoji(line.front()) || !paintsClusters(painter))
        return false;
    thread_local std::vector<PlacedCluster> clusters;
    clusters.clear();
    const QPointF device = painter.deviceTransform().map(origin);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    qint64 x = qRound64(device.x() * kSubpixel);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; start = end, end = graphemes.toNextBoundary()) {
        const Cluster cluster = clusterOf(font, fontKey, line.mid(start, end - start).toString());
        if (!cluster.colourEmoji)
            return false;
        clusters.push_back({start, end - start, x});
        x += cluster.advance;
    }
    drawClusters(painter, font, fontKey, line, clusters, qRound64(device.y() * kSubpixel), color);
    return true;
}

// A line of text with colour emoji among other text, laid out by Qt with stand-ins (see StandIns).
struct StandInLine {
    StandIns standIns;
    QTextLayout layout;
    QTextLine line;
};

// `piece` laid out on one line in the paragraph's direction; none when it has no colour emoji
// that takes a stand-in, or the painter cannot draw their pictures.
std::unique_ptr<StandInLine> standInLine(const QPainter& painter, const QFont& font, const QString& fontKey,
                                         QStringView piece, bool rightToLeft)
{
    if (!paintsClusters(painter))
        return nullptr;
    std::optional<StandIns> standIns = standInsFor(font, fontKey, piece);
    if (!standIns)
        return nullptr;
    auto laid = std::make_unique<StandInLine>();
    laid->standIns = std::move(*standIns);
    laid->layout.setText(laid->standIns.text);
    laid->layout.setFont(laid->standIns.font);
    laid->layout.setFormats(laid->standIns.formats);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    laid->layout.setTextOption(option);
    laid->layout.beginLayout();
    laid->line = laid->layout.createLine();
    laid->line.setLineWidth(Font::kUnlimited);
    laid->layout.endLayout();
    return laid;
}

// Draws a stand-in line with its left end at `origin`'s x and its baseline at `origin`'s y: the
// text between the stand-ins as Qt places it, each colour emoji from its picture at its stand-in's place.
void drawStandInLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView piece,
                     const StandInLine& laid, QPointF origin, const QColor& color)
{
    const QTextLine& line = laid.line;
    const double ascent = line.ascent();
    const auto drawText = [&](qsizetype from, qsizetype length) {
        if (length <= 0)
            return;
        for (QGlyphRun run : line.glyphRuns(int(from), int(length))) {
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions)
                position.ry() -= ascent;
            run.setPositions(positions);
            painter.drawGlyphRun(origin, run);
        }
    };
    const std::vector<StandIns::Place>& places = laid.standIns.places;
    qsizetype from = 0;
    for (const StandIns::Place& place : places) {
        drawText(from, place.at - from);
        from = place.at + place.standInLength;
    }
    drawText(from, laid.standIns.text.size() - from);
    thread_local std::vector<PlacedCluster> clusters;
    clusters.clear();
    const QPointF device = painter.deviceTransform().map(origin);
    const qint64 left = qRound64(device.x() * kSubpixel);
    for (const StandIns::Place& place : places) {
        const QList<QGlyphRun> runs = line.glyphRuns(int(place.at), int(place.standInLength));
        if (runs.isEmpty() || runs.first().positions().isEmpty())
            continue;
        const qint64 x = left + qRound64(runs.first().positions().first().x() * kSubpixel);
        clusters.push_back({laid.standIns.inPiece(place.at), place.length, x});
    }
    drawClusters(painter, font, fontKey, piece, clusters, qRound64(device.y() * kSubpixel), color);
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
    const bool left = !(alignment & (Qt::AlignHCenter | Qt::AlignRight));
    for (std::size_t i = first; i < end; ++i) {
        const LaidLine& line = laid.broken->lines[i];
        const double top = y + double(i) * h;
        const double baseline = top + line.ascent;
        const bool elided = laid.cut && i + 1 == laid.count;
        QString piece = elided ? elidedRest(metrics, s, line, area.width) : s.mid(line.start, line.length);
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        // Each paragraph reads in its own direction; the lines keep their place in the area.
        const bool rightToLeft = rightToLeftAt(*laid.broken, line.start);
        painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // The spaces a line wraps after hang past its end, which is its left end here.
        while (rightToLeft && !piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        if (left && !elided && !rightToLeft && drawEmojiLine(painter, font, key, piece, {area.x, baseline}, color))
            continue;
        const std::unique_ptr<StandInLine> standIns =
            elided ? nullptr : standInLine(painter, font, key, piece, rightToLeft);
        // A left-aligned line needs no advance: shaping it once more costs as much as drawing it.
        double w = 0;
        if (!left)
            w = std::min(standIns ? standIns->line.horizontalAdvance() : metrics.horizontalAdvance(piece), area.width);
        double x = area.x;
        if (alignment & Qt::AlignHCenter)
            x += (area.width - w) / 2;
        else if (alignment & Qt::AlignRight)
            x += area.width - w;
        if (standIns)
            drawStandInLine(painter, font, key, piece, *standIns, {x, baseline}, color);
        else
            painter.drawText(QPointF(x, baseline), piece);
    }
    painter.restore();
}

} // namespace kit
