#pragma once
#include <QChar>
#include <QFont>
#include <QString>
#include <QStringView>

namespace kit {

// Which paragraphs the line breaker lays out in pieces of its own, and which it gives to Qt's
// layout of the whole paragraph. Qt's whole paragraph is the reference; pieces serve where it is
// slow (a long paragraph: a run without spaces costs Qt its length squared; colour emoji: Qt
// decodes each one's picture every time it measures or draws it), and only for paragraphs whose
// every character is of a kind the differential test (tests/kit/tst_textoracle) shows laid out and
// drawn in pieces exactly as in the whole paragraph: left-to-right letters, digits and
// punctuation of Latin or of CJK text (letters of one script), and colour emoji sequences. Anything else (other scripts,
// right-to-left text, marks, format and control characters, flag letters the face pairs otherwise, flag letters in a paragraph longer than Qt shapes at once)
// goes to Qt whole (a window at a time when it is huge: LineBreaker::kHugeParagraph).
class ParagraphPath final {
public:
    static constexpr qsizetype kLongParagraph = 1024;
    // The longest run Qt shapes at once.
    static constexpr qsizetype kQtItemLength = 4096;

    // Whether every character of `paragraph` is of a kind the pieces path lays out as Qt does in
    // `font` (whose key is `fontKey`): runs of flag letters count when its face pairs them as flags
    // side by side, and its letters are of `script`, or of one script when that is Common.
    [[nodiscard]] static bool isPlain(const QFont& font, const QString& fontKey, QStringView paragraph,
                                      QChar::Script script = QChar::Script_Common);
    // Where the first letter of `text` is; -1 when it has none.
    [[nodiscard]] static qsizetype firstLetter(QStringView text);
    // The script of the first letter of `text`; Common when it has none.
    [[nodiscard]] static QChar::Script scriptOf(QStringView text);
    // Qt gives characters of no script (digits, punctuation, spaces, emoji) the script of the
    // letters beside them and draws them by it (a face may place them a pixel apart). The letter to
    // lay out (on a line of its own) beside a line of `paragraph` that has no letter, laid out
    // without the rest, so that Qt reads the line as in its paragraph: the paragraph's first
    // letter; empty when it has none.
    [[nodiscard]] static QString scriptCarrier(QStringView paragraph);
    // Whether `paragraph` (without its separator) is laid out in pieces: plain, and long or with
    // colour emoji in it.
    [[nodiscard]] static bool inPieces(const QFont& font, const QString& fontKey, QStringView paragraph);
    // Whether `paragraph` holds flag letters and is longer than Qt shapes at once: Qt shapes such a
    // run in parts cut at every kQtItemLength-th character and pairs flag letters anew after each
    // cut, which pieces do not follow; it goes to Qt whole.
    [[nodiscard]] static bool flagsCutByQt(QStringView paragraph);
};

} // namespace kit
