#pragma once
#include <QChar>
#include <QFont>
#include <QString>
#include <QStringView>

#include <array>

namespace kit {

// A spaced stand-in is a format change, and Qt shapes each format range as an item of its own,
// looking its font up again: a megabyte of words with emoji cost five to ten times prose. So where
// it can, a cluster's stand-in is a character of a face made here of blank glyphs (BlankFont), one
// per multiple of the emoji's advance, placed before the text faces: Qt takes it with no format
// change, and takes every other character from the text faces as before. No text that does not
// name the face draws from it (see BlankFont).
// An instance is a font's spacer face as one thread uses it: the font with the face before its own
// families, and which of the face's characters Qt takes from it at their advance.
class EmojiSpacerFace final {
public:
    static constexpr int kMultiples = 4;

    QFont font;
    qint64 unit = 0;
    std::array<bool, 2 * kMultiples> usable{};

    // The face's character for a cluster of `advance` (1/64) whose spaced stand-in is `spacedStandIn`;
    // empty when it has none Qt takes at that advance.
    [[nodiscard]] QString characterFor(qint64 advance, QChar spacedStandIn) const;

    // The spacer face of `font` (whose key is `fontKey`) on this thread, made on first use.
    [[nodiscard]] static const EmojiSpacerFace& forFont(const QFont& font, const QString& fontKey);
    // Whether `text` holds a character of a spacer face.
    [[nodiscard]] static bool heldBy(QStringView text);
    // Whether `font` draws every character of `text` from one of its faces. Where the spacer face
    // comes first, a character no face has takes its empty glyph instead of the box it has otherwise.
    [[nodiscard]] static bool drawsAll(const QFont& font, const QString& fontKey, QStringView text);
};

} // namespace kit
