#pragma once
#include <QString>
#include <QStringList>

#include <random>

// Words with colour emoji among them, as a chatty answer has them: about two fifths of the UTF-16
// units are emoji (single ones, skin tones, families, flags), a line break now and then. The same
// text on every run.
[[nodiscard]] inline QString mixedText(qsizetype length)
{
    const QStringList words = {QStringLiteral("the"),    QStringLiteral("answer"), QStringLiteral("is"),
                               QStringLiteral("here,"),  QStringLiteral("with"),   QStringLiteral("some"),
                               QStringLiteral("longer"), QStringLiteral("words"),  QStringLiteral("and"),
                               QStringLiteral("a"),      QStringLiteral("few"),    QStringLiteral("short."),
                               QStringLiteral("Great"),  QStringLiteral("idea!")};
    const QStringList emoji = {QStringLiteral("😀"), QStringLiteral("🎉"), QStringLiteral("👍🏽"),
                               QStringLiteral("❤️"), QStringLiteral("🚀"), QStringLiteral("👩‍👩‍👧‍👦"),
                               QStringLiteral("🇯🇵"), QStringLiteral("🙂"), QStringLiteral("🏳️‍🌈"),
                               QStringLiteral("✨")};
    std::minstd_rand random(34);
    QString text;
    text.reserve(length + 16);
    qsizetype emojiUnits = 0;
    while (text.size() < length) {
        const auto pick = [&](const QStringList& list) { return list.at(qsizetype(random() % list.size())); };
        if (emojiUnits * 5 < text.size() * 2) {
            // Now and then two together.
            const QString e = random() % 3 == 0 ? pick(emoji) + pick(emoji) : pick(emoji);
            emojiUnits += e.size();
            text += e;
        } else {
            text += pick(words);
        }
        text += random() % 23 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    // Cut after a space: never inside an emoji sequence.
    text.truncate(text.lastIndexOf(QLatin1Char(' '), length - 1) + 1);
    return text;
}
