#include "kit/text/EmojiSpacerFace.h"

#include "kit/core/Log.h"
#include "kit/text/BlankFont.h"
#include "kit/text/EmojiClusters.h"
#include "kit/text/EmojiStandIns.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <optional>
#include <vector>

namespace kit {

namespace {
// Its characters are symbols that text hardly ever holds, of the common script and neutral in
// direction as emoji are (so runs and paragraphs read as with the emoji), breaking as ideographs
// (ideographic description characters) or as letters (Yijing hexagrams); a piece that holds one
// itself keeps spaced stand-ins. The face comes first in the font that uses it, so it draws them
// whatever the text faces have; no other text draws from it (see BlankFont).
constexpr int kSpacerMultiples = EmojiSpacerFace::kMultiples;
constexpr char16_t kIdeographSpacers = 0x2FF0;
constexpr char16_t kLetterSpacers = 0x4DC0;
constexpr int kMostSpacerPixels = 256; // units per em are 64 a pixel, at most 16384

// Characters of the face, by whether they break as ideographs and by multiple (1 to kSpacerMultiples).
char16_t spacerCharacter(bool ideograph, int multiple)
{
    return char16_t((ideograph ? kIdeographSpacers : kLetterSpacers) + multiple - 1);
}

// Whether `face` is the one named `family` by its name table (UTF-16, as BlankFont writes it). Not
// by QRawFont::familyName(): a glyph run of Qt's box engine has no family to give.
bool namedIn(const QRawFont& face, const QString& family)
{
    if (!face.isValid())
        return false;
    QByteArray name;
    for (QChar c : family) {
        name += char(c.unicode() >> 8);
        name += char(c.unicode() & 0xFF);
    }
    return face.fontTable("name").contains(name);
}

// Whether `text` holds a character of a spacer face.
bool holdsSpacerCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= kIdeographSpacers && c.unicode() < kIdeographSpacers + kSpacerMultiples)
               || (c.unicode() >= kLetterSpacers && c.unicode() < kLetterSpacers + kSpacerMultiples);
    });
}

// The family of the spacer face for a pixel size, an emoji advance (1/64) and the least bearings of
// the face it comes before, made and added to the font database on the first call, by whichever
// thread; empty when it could not be made.
QString spacerFamily(int pixelSize, qint64 unit, BlankFont::Bearings bearings)
{
    static std::mutex lock;
    static std::map<std::tuple<int, qint64, qint16, qint16>, QString> made;
    std::lock_guard guard(lock);
    const auto [at, first] = made.try_emplace({pixelSize, unit, bearings.leastLeft, bearings.leastRight});
    if (!first)
        return at->second;
    std::vector<BlankFont::Glyph> glyphs;
    for (const bool ideograph : {true, false}) {
        for (int multiple = 1; multiple <= kSpacerMultiples; ++multiple) {
            if (unit * multiple <= std::numeric_limits<quint16>::max())
                glyphs.push_back({spacerCharacter(ideograph, multiple), quint16(unit * multiple)});
        }
    }
    const QString family = QStringLiteral("Kit Emoji Spacers %1 %2 %3 %4")
                               .arg(pixelSize)
                               .arg(unit)
                               .arg(bearings.leastLeft)
                               .arg(bearings.leastRight);
    const QByteArray face =
        pixelSize <= kMostSpacerPixels ? BlankFont::make(family, 64 * pixelSize, glyphs, bearings) : QByteArray();
    const int id = face.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(face);
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family))
        at->second = family;
    else
        qCWarning(lcKit) << "no spacer face for emoji at" << pixelSize << "px: emoji among words take spaced stand-ins";
    return at->second;
}
} // namespace

QString EmojiSpacerFace::characterFor(qint64 advance, QChar spacedStandIn) const
{
    if (unit <= 0 || advance % unit != 0 || advance / unit < 1 || advance / unit > kSpacerMultiples)
        return {};
    const bool ideograph = spacedStandIn == EmojiStandIns::kIdeographStandIn;
    const int multiple = int(advance / unit);
    if (!usable[std::size_t((ideograph ? 0 : kSpacerMultiples) + multiple - 1)])
        return {};
    return QString(QChar(spacerCharacter(ideograph, multiple)));
}

bool EmojiSpacerFace::heldBy(QStringView text) { return holdsSpacerCharacter(text); }

bool EmojiSpacerFace::drawsAll(const QFont& font, const QString& fontKey, QStringView text)
{
    // What is known of each character, looked up once: drawn, or missing.
    enum : quint8 { kUnknown, kDrawn, kMissing };
    struct Known {
        std::vector<quint8> firstPlane = std::vector<quint8>(0x10000, kUnknown);
        QHash<char32_t, quint8> others;
    };
    constexpr int kKnownFonts = 8;
    thread_local QHash<QString, std::shared_ptr<Known>> byFont;
    std::shared_ptr<Known>& slot = byFont[fontKey];
    if (!slot) {
        if (byFont.size() > kKnownFonts) {
            byFont.clear();
            return drawsAll(font, fontKey, text);
        }
        slot = std::make_shared<Known>();
    }
    Known& known = *slot;
    std::optional<QFontMetricsF> metrics;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x80)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // Line breaks, joiners, selectors and other format characters draw nothing in any face.
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Format || category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF))
            continue;
        quint8& state = c < 0x10000 ? known.firstPlane[c] : known.others[c];
        if (state == kUnknown) {
            if (!metrics)
                metrics.emplace(font);
            state = metrics->inFontUcs4(c) ? kDrawn : kMissing;
        }
        if (state == kMissing)
            return false;
    }
    return true;
}

const EmojiSpacerFace& EmojiSpacerFace::forFont(const QFont& font, const QString& fontKey)
{
    constexpr int kSpacerFonts = 8;
    thread_local QHash<QString, EmojiSpacerFace> byFont;
    const auto found = byFont.constFind(fontKey);
    if (found != byFont.constEnd())
        return *found;
    if (byFont.size() >= kSpacerFonts)
        byFont.clear();
    EmojiSpacerFace spacers;
    // A single emoji's advance; sequences drawn as several pictures take its multiples.
    const EmojiClusters::Cluster reference = EmojiClusters::measure(font, fontKey, QStringLiteral("\U0001F389"));
    // Qt reads a line's least right bearing from its first face to tell when to measure the ink of
    // its last glyph: the spacer face declares the text face's (in 1/64 pixel, its units), within
    // the four ems Qt believes.
    const QFontMetricsF metrics(font);
    const auto bearing = [&](qreal pixels) {
        return qint16(std::clamp<qint64>(qRound64(pixels * 64), -4 * 64 * font.pixelSize() + 1, 0));
    };
    const BlankFont::Bearings bearings{bearing(metrics.minLeftBearing()), bearing(metrics.minRightBearing())};
    const QString family =
        reference.pictured ? spacerFamily(font.pixelSize(), reference.advance, bearings) : QString();
    if (!family.isEmpty()) {
        spacers.font = font;
        spacers.font.setFamilies(QStringList{family} + font.families());
        spacers.unit = reference.advance;
        for (const bool ideograph : {true, false}) {
            for (int multiple = 1; multiple <= kSpacerMultiples; ++multiple) {
                QTextLayout layout(QString(QChar(spacerCharacter(ideograph, multiple))), spacers.font);
                const QTextLine line = EmojiClusters::aloneOnALine(layout);
                const QList<QGlyphRun> runs = layout.glyphRuns();
                spacers.usable[std::size_t((ideograph ? 0 : kSpacerMultiples) + multiple - 1)] =
                    runs.size() == 1 && namedIn(runs.front().rawFont(), family)
                    && qRound64(line.naturalTextWidth() * 64) == reference.advance * multiple;
            }
        }
    }
    return *byFont.insert(fontKey, spacers);
}

} // namespace kit
