#pragma once
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

namespace kit {

// The directions in a text's paragraphs (parts between line separators), each resolved once over
// the whole paragraph by the Unicode bidi algorithm (ICU), as Qt's layout of the whole paragraph
// resolves them: numbers and punctuation at a line's ends read as in the paragraph, wherever the
// line breaks. A paragraph that holds nothing but left-to-right text is only scanned.
class ParagraphDirections final {
public:
    struct Run {
        qsizetype start = 0; // in the text
        qsizetype length = 0;
        int level = 0; // its embedding level: odd reads right to left
    };

    // Whether the paragraph holding position `at` of `text` reads right to left: Qt decides that from
    // its first strong character, as a text input does for each paragraph.
    [[nodiscard]] bool rightToLeftAt(const QString& text, qsizetype at);
    // The runs of the line that is `length` characters of `text` from `start` (within one paragraph),
    // in the text's order, each at one level (the line's spaces at its end at the paragraph's).
    [[nodiscard]] std::vector<Run> runsOf(const QString& text, qsizetype start, qsizetype length);

private:
    struct Paragraph;
    const Paragraph& paragraphAt(const QString& text, qsizetype at);

    // By where each paragraph starts, in order: a line finds its paragraph from the nearest one
    // known before it, never by scanning back through a long paragraph. A text may grow at its end
    // (a streamed answer): its last paragraph is checked again when it is longer than it was.
    QMap<qsizetype, std::shared_ptr<const Paragraph>> paragraphs;
};

} // namespace kit
