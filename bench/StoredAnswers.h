#pragma once
#include "MixedText.h"

#include <QString>
#include <QStringList>

#include <array>
#include <random>

// Long stored answers of every kind a layout treats apart, the same text on every run.

// The kinds of answer, by name; each of the first seven but the first is `length` UTF-16 units or
// a little less, and the last two are one paragraph just under the length past which the text
// layer gives a paragraph to Qt a window at a time, whatever `length` says.
inline const std::array<const char*, 9> kAnswerNames = {
    "a short answer",
    "words, emoji, Chinese mixed",
    "Hebrew and Arabic",
    "combining marks, ~25 per letter",
    "one word of letters and emoji",
    "Chinese without spaces",
    "nested isolates and embeddings",
    "one paragraph of emoji, 16,000 units",
    "one paragraph of words with emoji, 16,000 units",
};
// The kinds `length` units long.
inline constexpr int kLongAnswerKinds = 7;
// The length of the one-paragraph kinds (kit::LineBreaker::kHugeParagraph is 16,384).
inline constexpr qsizetype kParagraphAnswerLength = 16000;

// Words from `words` separated by spaces, a line break now and then, up to `length`; the same
// text on every run.
inline QString wordsOf(const QStringList& words, qsizetype length, unsigned seed)
{
    std::minstd_rand random(seed);
    QString text;
    text.reserve(length + 64);
    while (text.size() < length) {
        text += words.at(qsizetype(random() % words.size()));
        text += random() % 23 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(text.lastIndexOf(QLatin1Char(' '), length - 1) + 1);
    return text;
}

inline QString answerOfKind(int kind, qsizetype length)
{
    const auto repeated = [length](const QString& unit) { return unit.repeated(length / unit.size()); };
    switch (kind) {
    case 1: {
        // mixedText's words and emoji, with Chinese phrases among them.
        QStringList tokens = mixedText(4096).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        tokens += {QStringLiteral("今天天气很好"), QStringLiteral("我们一起去公园散步"), QStringLiteral("好的。"),
                   QStringLiteral("这是一个很长的回答，"), QStringLiteral("谢谢！")};
        return wordsOf(tokens, length, 40);
    }
    case 2:
        return wordsOf({QStringLiteral("שלום"), QStringLiteral("עולם,"), QStringLiteral("מה"), QStringLiteral("שלומך?"),
                        QStringLiteral("עוד"), QStringLiteral("3.5"), QStringLiteral("مرحبا"),
                        QStringLiteral("بالعالم"), QStringLiteral("في"), QStringLiteral("عام"), QStringLiteral("2024"),
                        QStringLiteral("كيف"), QStringLiteral("حالك؟"), QStringLiteral("45.6%"), QStringLiteral("من"),
                        QStringLiteral("الناس.")},
                       length, 41);
    case 3: {
        // Letters each carrying 25 marks above and below, in words of three to six letters.
        QString word;
        for (int letter = 0; letter < 4; ++letter) {
            word += QChar(u'a' + letter);
            for (int mark = 0; mark < 25; ++mark)
                word += QChar(char16_t(0x0300 + (letter * 7 + mark * 3) % 0x70));
        }
        return wordsOf({word, word.left(3 * 26), word + word.left(2 * 26)}, length, 42);
    }
    case 4: {
        // No space and no line break: letters and emoji, one word.
        const QString emoji = QStringLiteral("😀🎉👍🏽🚀👩‍👩‍👧‍👦🇯🇵✨");
        QString unit;
        for (int i = 0; i < 7; ++i)
            unit += QStringLiteral("letters") + emoji.mid(0, 2 * (i % 4 + 1));
        return repeated(unit);
    }
    case 5: return repeated(QStringLiteral("床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。今天天气很好我们一起去公园散步"));
    case 6:
        // Hebrew, Arabic and Latin words in isolates and embeddings nested a few levels deep.
        return wordsOf({QStringLiteral("\u2067שלום \u2066hello \u202Bعالم 42\u202C\u2069\u2069"),
                        QStringLiteral("\u2068مرحبا\u2069"), QStringLiteral("\u202Aabc \u202Bדף\u202C ok\u202C"),
                        QStringLiteral("\u2066\u2067\u2068x 3.5 \u05D0\u2069\u2069\u2069"), QStringLiteral("words"),
                        QStringLiteral("\u202Eoverride\u202C"), QStringLiteral("עוד."), QStringLiteral("و 2024")},
                       length, 43);
    case 7: {
        // Emoji alone, single, with a skin tone, joined and flags, a space now and then.
        const QString unit = QStringLiteral("😀🎉👍🏽🚀👩‍👩‍👧‍👦🇯🇵✨ 🙂❤️🏳️‍🌈 ");
        return unit.repeated(kParagraphAnswerLength / unit.size());
    }
    case 8: {
        QString text = mixedText(kParagraphAnswerLength);
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    default: return QStringLiteral("Sure, here it is: a short answer.");
    }
}
