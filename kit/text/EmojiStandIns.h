#pragma once
#include <QChar>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace kit {

// A piece of text as Qt is given it when colour emoji share its lines with other text: each such
// cluster replaced by its stand-in of the cluster's advance, a character of the spacer face
// (EmojiSpacerFace). Qt then breaks and places the piece as it would the text itself, without
// opening an emoji's picture.
class EmojiStandIns final {
public:
    struct Place {
        qsizetype at = 0;     // of the stand-in in `text`
        qsizetype length = 0; // of the cluster in the piece
        qsizetype standInLength = 1;
        qsizetype shift = 0;  // characters the piece has more than `text` up to and with this one
    };
    QString text;
    QFont font; // with the spacer face first
    std::vector<Place> places;

    // The position in the piece of position `at` of `text`.
    [[nodiscard]] qsizetype inPiece(qsizetype at) const {
        const auto after =
            std::upper_bound(places.begin(), places.end(), at,
                             [](qsizetype position, const Place& place) { return position <= place.at; });
        return after == places.begin() ? at : at + std::prev(after)->shift;
    }

    // The stand-ins for `piece`; none when no colour emoji in it takes one. A colour emoji without one
    // (its neighbours break otherwise beside a stand-in) is left to Qt, and counted.
    [[nodiscard]] static std::optional<EmojiStandIns> forPiece(const QFont& font, const QString& fontKey,
                                                               QStringView piece);

    // Characters that break lines as colour emoji do beside words: a CJK symbol for those that break
    // as ideographs, the copyright sign for those that break as letters. The spacer face has a
    // character of each kind.
    static constexpr QChar kIdeographStandIn{0x3013};
    static constexpr QChar kLetterStandIn{0x00A9};
    // The stand-in that breaks lines as `cluster` does next to a sample of neighbours; none when none
    // comes close.
    [[nodiscard]] static QChar standInFor(const QString& cluster);
};

} // namespace kit
