#include "kit/text/ParagraphPath.h"

#include <QChar>

namespace kit {

namespace {
// Letters, digits, spaces and punctuation of Latin and CJK text: no mark, no format or control
// character, nothing that reads right to left.
bool plainCharacter(char32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x24F && c != 0xAD) || (c >= 0x2010 && c <= 0x2027)
           || (c >= 0x2030 && c <= 0x205E) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)
           || (c >= 0xFF01 && c <= 0xFF5E);
}

// The pictographs of colour emoji sequences (skin tones among them).
bool pictograph(char32_t c)
{
    return (c >= 0x2600 && c <= 0x27BF) || (c >= 0x1F300 && c <= 0x1F6FF) || (c >= 0x1F900 && c <= 0x1F9FF)
           || (c >= 0x1FA70 && c <= 0x1FAFF);
}

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kEmojiPresentation = 0xFE0F;

bool regionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

char32_t codePointAt(QStringView text, qsizetype at)
{
    if (at < 0 || at >= text.size())
        return 0;
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    if (c.isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 1), c);
    return c.unicode();
}

// The code point before the one starting at `at`.
char32_t codePointBefore(QStringView text, qsizetype at) { return codePointAt(text, at - 1); }

// Scans `paragraph`: false at the first character the pieces path does not take; `emoji` tells
// whether a colour emoji may be among the rest.
bool scan(QStringView paragraph, bool& emoji)
{
    emoji = false;
    qsizetype flagLetters = 0; // in the run of regional indicators being read
    for (qsizetype i = 0; i < paragraph.size();) {
        const char32_t c = codePointAt(paragraph, i);
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (c > 0xFFFF && (width == 1 || !paragraph.at(i).isHighSurrogate()))
            return false; // a lone surrogate
        if (regionalIndicator(c)) {
            ++flagLetters;
        } else {
            // Flags in pairs only: Qt pairs longer runs as the face has flags.
            if (flagLetters != 0 && flagLetters != 2)
                return false;
            flagLetters = 0;
            if (c == kZeroWidthJoiner) {
                const char32_t before = codePointBefore(paragraph, i);
                if (!(pictograph(before) || before == kEmojiPresentation) || !pictograph(codePointAt(paragraph, i + 1)))
                    return false;
            } else if (c == kEmojiPresentation) {
                if (!pictograph(codePointBefore(paragraph, i)))
                    return false;
            } else if (pictograph(c)) {
                emoji = true;
            } else if (!plainCharacter(c)) {
                return false;
            }
        }
        if (regionalIndicator(c))
            emoji = true;
        i += width;
    }
    return flagLetters == 0 || flagLetters == 2;
}
} // namespace

bool ParagraphPath::isPlain(QStringView paragraph)
{
    bool emoji = false;
    return scan(paragraph, emoji);
}

bool ParagraphPath::inPieces(QStringView paragraph)
{
    bool emoji = false;
    return scan(paragraph, emoji) && (emoji || paragraph.size() > kLongParagraph);
}

} // namespace kit
