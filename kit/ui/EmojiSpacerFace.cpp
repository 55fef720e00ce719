#include "kit/ui/EmojiSpacerFace.h"

#include "kit/core/Log.h"
#include "kit/ui/BlankFont.h"
#include "kit/ui/EmojiClusters.h"
#include "kit/ui/EmojiStandIns.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace kit {

namespace {
// Its characters are symbols that no text face here has and text hardly ever holds, of the common
// script and neutral in direction as emoji are (so runs and paragraphs read as with the emoji),
// breaking as ideographs (mahjong tiles) or as letters (alchemical symbols); a piece that holds one
// itself keeps spaced stand-ins.
constexpr int kSpacerMultiples = EmojiSpacerFace::kMultiples;
constexpr char32_t kIdeographSpacers = 0x1F000;
constexpr char32_t kLetterSpacers = 0x1F700;
constexpr int kMostSpacerPixels = 256; // units per em are 64 a pixel, at most 16384

// Characters of the face, by whether they break as ideographs and by multiple (1 to kSpacerMultiples).
char32_t spacerCharacter(bool ideograph, int multiple)
{
    return (ideograph ? kIdeographSpacers : kLetterSpacers) + char32_t(multiple - 1);
}

// Whether `text` holds a character of a spacer face.
bool holdsSpacerCharacter(QStringView text)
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
} // namespace

QString EmojiSpacerFace::characterFor(qint64 advance, QChar spacedStandIn) const
{
    if (unit <= 0 || advance % unit != 0 || advance / unit < 1 || advance / unit > kSpacerMultiples)
        return {};
    const bool ideograph = spacedStandIn == EmojiStandIns::kIdeographStandIn;
    const int multiple = int(advance / unit);
    if (!usable[std::size_t((ideograph ? 0 : kSpacerMultiples) + multiple - 1)])
        return {};
    const char32_t c = spacerCharacter(ideograph, multiple);
    return QString::fromUcs4(&c, 1);
}

bool EmojiSpacerFace::heldBy(QStringView text) { return holdsSpacerCharacter(text); }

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
    const QString family = reference.pictured ? spacerFamily(font.pixelSize(), reference.advance) : QString();
    if (!family.isEmpty()) {
        spacers.font = font;
        spacers.font.setFamilies(font.families() << family);
        spacers.unit = reference.advance;
        for (const bool ideograph : {true, false}) {
            for (int multiple = 1; multiple <= kSpacerMultiples; ++multiple) {
                const char32_t c = spacerCharacter(ideograph, multiple);
                QTextLayout layout(QString::fromUcs4(&c, 1), spacers.font);
                const QTextLine line = EmojiClusters::aloneOnALine(layout);
                const QList<QGlyphRun> runs = layout.glyphRuns();
                spacers.usable[std::size_t((ideograph ? 0 : kSpacerMultiples) + multiple - 1)] =
                    runs.size() == 1 && runs.front().rawFont().familyName() == family
                    && qRound64(line.naturalTextWidth() * 64) == reference.advance * multiple;
            }
        }
    }
    return *byFont.insert(fontKey, spacers);
}

} // namespace kit
