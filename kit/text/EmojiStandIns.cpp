#include "kit/text/EmojiStandIns.h"

#include "kit/text/EmojiClusters.h"
#include "kit/text/EmojiSpacerFace.h"
#include "kit/text/LineBreaker.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <array>

namespace kit {

namespace {
const std::array<QChar, 2> kStandIns = {EmojiStandIns::kIdeographStandIn, EmojiStandIns::kLetterStandIn};

// Line breaks Qt finds in `text`.
std::vector<qsizetype> lineBreaksIn(QStringView text)
{
    std::vector<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.data(), text.size());
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        breaks.push_back(at);
    return breaks;
}
} // namespace

QChar EmojiStandIns::standInFor(const QString& cluster)
{
    thread_local QHash<QString, QChar> chosen;
    if (chosen.size() >= EmojiClusters::kKnownClusters)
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

std::optional<EmojiStandIns> EmojiStandIns::forPiece(const QFont& font, const QString& fontKey, QStringView piece)
{
    if (std::none_of(piece.begin(), piece.end(), EmojiClusters::mayBeEmoji))
        return std::nullopt;
    struct Found {
        qsizetype start;
        qsizetype length;
        EmojiClusters::Cluster cluster;
        bool replaced;
    };
    std::vector<Found> found;
    qint64 colourEmoji = 0;
    EmojiClusters::Walk clusters(piece);
    qsizetype start = 0;
    for (qsizetype end = clusters.next(); end > 0; start = end, end = clusters.next()) {
        if (!EmojiClusters::mayBeEmoji(piece.at(start)))
            continue;
        const EmojiClusters::Cluster cluster =
            EmojiClusters::measure(font, fontKey, piece.mid(start, end - start).toString());
        colourEmoji += cluster.pictured;
        if (cluster.pictured && !cluster.standIn.isNull())
            found.push_back({start, end - start, cluster, true});
    }
    if (found.empty()) {
        LineBreaker::statsOfThisThread().emojiShaped += colourEmoji;
        return std::nullopt;
    }
    const std::vector<qsizetype> breaks = lineBreaksIn(piece);
    // The spacer face takes no character of the piece's own, and leaves none without its face.
    const auto spacerFaceFits = [&] {
        if (EmojiSpacerFace::heldBy(piece))
            return false;
        qsizetype from = 0;
        for (const Found& f : found) {
            if (!EmojiSpacerFace::drawsAll(font, fontKey, piece.mid(from, f.start - from)))
                return false;
            from = f.start + f.length;
        }
        return EmojiSpacerFace::drawsAll(font, fontKey, piece.mid(from));
    };
    if (!spacerFaceFits()) {
        LineBreaker::statsOfThisThread().emojiShaped += colourEmoji;
        return std::nullopt;
    }
    const EmojiSpacerFace& spacers = EmojiSpacerFace::forFont(font, fontKey);
    // A cluster the face has no character for is left to Qt: a stand-in of another face or format
    // would start an item of its own, and where a line breaks between items Qt does not count the
    // ink of the glyph before the break as it does in the text itself.
    for (Found& f : found)
        f.replaced = !spacers.characterFor(f.cluster.advance, f.cluster.standIn).isEmpty();
    // A stand-in whose neighbour breaks otherwise than beside its cluster is taken back, and the
    // piece tried again; rarely more than once.
    constexpr int kTries = 4;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        EmojiStandIns result;
        result.text.reserve(piece.size());
        result.font = spacers.font;
        qsizetype copied = 0;
        qsizetype shift = 0;
        for (const Found& f : found) {
            if (!f.replaced)
                continue;
            result.text += piece.mid(copied, f.start - copied);
            const QString spacer = spacers.characterFor(f.cluster.advance, f.cluster.standIn);
            shift += f.length - spacer.size();
            result.places.push_back({result.text.size(), f.length, spacer.size(), shift});
            result.text += spacer;
            copied = f.start + f.length;
        }
        if (result.places.empty())
            break;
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
            LineBreaker::statsOfThisThread().emojiShaped += colourEmoji - qint64(result.places.size());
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
    LineBreaker::statsOfThisThread().emojiShaped += colourEmoji;
    return std::nullopt;
}

} // namespace kit
