#include "kit/text/ParagraphPath.h"

#include "kit/text/EmojiClusters.h"
#include "kit/text/LineBreaker.h"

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

// The script of a letter, or Common for anything else (digits, punctuation, spaces, emoji).
QChar::Script scriptOfCharacter(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    return script > QChar::Script_Common ? script : QChar::Script_Common;
}

// Scans `paragraph`: false at the first character the pieces path does not take; `emoji` tells
// whether a colour emoji may be among the rest. A run of flag letters is taken when
// `pairedAsClusters` says the face pairs it as grapheme clusters do, two by two from its start.
// Letters are of one script, `script` (Common until the first letter): Qt starts an item where the
// script changes, and where a line breaks at such a change it adds the right bearing of a glyph it
// finds by its place in the item before, which a piece, starting elsewhere, does not find.
template <class Paired> bool scan(QStringView paragraph, bool& emoji, Paired pairedAsClusters, QChar::Script& script)
{
    emoji = false;
    qsizetype flagsFrom = -1; // where the run of regional indicators being read starts
    const auto flagRunTaken = [&](qsizetype end) {
        const qsizetype letters = (end - flagsFrom) / 2;
        const bool taken = letters == 2 || (letters % 2 == 0 && pairedAsClusters(paragraph.mid(flagsFrom, end - flagsFrom)));
        flagsFrom = -1;
        return taken;
    };
    for (qsizetype i = 0; i < paragraph.size();) {
        const QChar unit = paragraph.at(i);
        // A text cut while it streams in may end inside a pair or after a joiner.
        const bool last = i + 1 == paragraph.size();
        const bool pair = unit.isHighSurrogate() && !last && paragraph.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(unit, paragraph.at(i + 1)) : unit.unicode();
        if (regionalIndicator(c)) {
            if (flagsFrom < 0)
                flagsFrom = i;
            emoji = true;
        } else {
            if (flagsFrom >= 0 && !flagRunTaken(i))
                return false;
            if (unit.isSurrogate() && !pair) {
                // a lone surrogate: a pair cut in two, or any UTF-16; Qt draws it as a box
            } else if (c == kZeroWidthJoiner) {
                const char32_t before = codePointBefore(paragraph, i);
                const bool cutAfter = last || (i + 2 == paragraph.size() && paragraph.at(i + 1).isHighSurrogate());
                const bool loneBefore = QChar::isSurrogate(before);
                if (!(pictograph(before) || before == kEmojiPresentation || loneBefore)
                    || !(cutAfter || pictograph(codePointAt(paragraph, i + 1))))
                    return false;
            } else if (c == kEmojiPresentation) {
                if (!pictograph(codePointBefore(paragraph, i)))
                    return false;
            } else if (pictograph(c)) {
                emoji = true;
            } else if (!plainCharacter(c)) {
                return false;
            } else if (const QChar::Script letters = scriptOfCharacter(c); letters != QChar::Script_Common) {
                if (script != QChar::Script_Common && script != letters)
                    return false;
                script = letters;
            }
        }
        i += c > 0xFFFF ? 2 : 1;
    }
    return flagsFrom < 0 || flagRunTaken(paragraph.size());
}
} // namespace

qsizetype ParagraphPath::firstLetter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = codePointAt(text, i);
        if (scriptOfCharacter(c) != QChar::Script_Common)
            return i;
        if (c > 0xFFFF)
            ++i;
    }
    return -1;
}

QChar::Script ParagraphPath::scriptOf(QStringView text)
{
    const qsizetype at = firstLetter(text);
    return at < 0 ? QChar::Script_Common : scriptOfCharacter(codePointAt(text, at));
}

QString ParagraphPath::scriptCarrier(QStringView paragraph)
{
    const qsizetype at = firstLetter(paragraph);
    if (at < 0)
        return {};
    return paragraph.mid(at, paragraph.at(at).isHighSurrogate() ? 2 : 1).toString();
}

bool ParagraphPath::isPlain(const QFont& font, const QString& fontKey, QStringView paragraph, QChar::Script script)
{
    bool emoji = false;
    return scan(paragraph, emoji, [&](QStringView run) { return EmojiClusters::pairedAsClusters(font, fontKey, run); },
                script);
}

bool ParagraphPath::inPieces(const QFont& font, const QString& fontKey, QStringView paragraph)
{
    bool emoji = false;
    QChar::Script script = QChar::Script_Common;
    if (!scan(paragraph, emoji, [&](QStringView run) { return EmojiClusters::pairedAsClusters(font, fontKey, run); },
              script))
        return false;
    return !flagsCutByQt(paragraph) && (emoji || paragraph.size() > kLongParagraph);
}

bool ParagraphPath::flagsCutByQt(QStringView paragraph)
{
    // A huge one stays in pieces: Qt's windows are shaped across the cuts too.
    if (paragraph.size() <= kQtItemLength || paragraph.size() > LineBreaker::kHugeParagraph)
        return false;
    for (qsizetype i = 0; i + 1 < paragraph.size(); ++i) {
        if (EmojiClusters::regionalIndicatorAt(paragraph, i))
            return true;
    }
    return false;
}

} // namespace kit
