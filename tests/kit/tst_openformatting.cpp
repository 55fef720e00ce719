// What a window of a huge paragraph inherits from before it, read alone: the characters given to Qt
// before the window (openers) and after it (closers) stand for what decides directions across its
// edges. Each row states what the bidirectional algorithm carries across a place in a paragraph.
#include "kit/text/OpenFormatting.h"

#include <QtTest>

using namespace kit;

namespace {
const QString kAlef = QStringLiteral("\u05D0");
const QString kBet = QStringLiteral("\u05D1");
const QString kGimel = QStringLiteral("\u05D2");
const QString kLam = QStringLiteral("\u0644");
} // namespace

class OpenFormattingTest final : public QObject {
    Q_OBJECT

private slots:
    void openersStandForWhatIsOpen_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<QString>("openers");
        QTest::newRow("nothing before") << QString() << false << QString();
        QTest::newRow("the last strong character") << QStringLiteral("ab cd, ") << false << QStringLiteral("d");
        QTest::newRow("a number after it") << QStringLiteral("ab 12, ") << false << QStringLiteral("b2");
        // A run of neutral characters with a script of their own (Greek accents) between Arabic words:
        // what decides them is the Arabic letter before, however long the run.
        QTest::newRow("the Arabic letter before a long run of accents")
            << QStringLiteral("ab ") + kLam + QStringLiteral(" ") + QStringLiteral("\u0384\u0385 ").repeated(20) << false << kLam;
        // Under an override every character is strong: nothing before decides anything.
        QTest::newRow("an override open") << QStringLiteral("ab \u202Eover (") << false << QStringLiteral("\u202E");
        QTest::newRow("an embedding closed") << QStringLiteral("ab \u202Bcd\u202C ") << false << QStringLiteral("\u200F");
        QTest::newRow("an isolate after what decides the direction before it")
            << kAlef + QStringLiteral(" \u2067abc ") << false << kAlef + QStringLiteral("\u2067c");
        QTest::newRow("a first strong isolate, in the direction it takes")
            << QStringLiteral("ab \u2068 ") + kBet + QStringLiteral(" x") << false << QStringLiteral("b\u2067x");
        // A paragraph separator ends whatever is open; the run after it starts in the direction of
        // the level it ended.
        QTest::newRow("an override ended by a paragraph separator")
            << QStringLiteral("ab \u202Eover\u2029 ") << false << QStringLiteral("\u200F");
        QTest::newRow("an isolate ended by a paragraph separator")
            << QStringLiteral("ab \u2066cd\u2029 ") << false << QStringLiteral("\u200E");
        QTest::newRow("a paragraph separator with nothing open") << QStringLiteral("ab\u2029 ") << false << QStringLiteral("b");
        // Rule N0: a bracket open takes its direction from what it holds and what came before it.
        QTest::newRow("a bracket holding right-to-left letters")
            << QStringLiteral("abc ") + kAlef + QStringLiteral(" (") + kBet + QStringLiteral(" ") + kGimel + QStringLiteral(" ")
            << false << kAlef + QStringLiteral("(") + kBet + kGimel;
        QTest::newRow("a bracket holding letters of both directions")
            << QStringLiteral("abc (") + kBet + QStringLiteral(" de ") + kGimel + QStringLiteral(" ")
            << false << QStringLiteral("c(") + kBet + QStringLiteral("d") + kGimel;
        QTest::newRow("a bracket closed") << QStringLiteral("abc (") + kBet + QStringLiteral(") d ") << false << QStringLiteral("d");
        QTest::newRow("brackets nested, the outer closing the inner")
            << QStringLiteral("a [b (") + kBet + QStringLiteral("] c ") << false << QStringLiteral("c");
        QTest::newRow("a bracket in a right-to-left paragraph, holding nothing strong")
            << kAlef + QStringLiteral(" ( 1 ") << true << kAlef + QStringLiteral("(1");
        QTest::newRow("a bracket inside an embedding, apart from the one outside")
            << QStringLiteral("a (b \u202B[") + kBet + QStringLiteral(" ") << false << QStringLiteral("\u202B[") + kBet;
    }
    void openersStandForWhatIsOpen()
    {
        QFETCH(QString, paragraph);
        QFETCH(bool, rightToLeft);
        QFETCH(QString, openers);
        OpenFormatting formatting(paragraph, rightToLeft);
        formatting.readTo(paragraph.size());
        QCOMPARE(formatting.openers(), openers);
        // Read again from the start, to the same place: the same.
        formatting.readTo(0);
        formatting.readTo(paragraph.size());
        QCOMPARE(formatting.openers(), openers);
    }

    // Past explicit formatting nested deeper than 125 levels, nothing more opens (rules X5-X6).
    void formattingPastTheDeepestLevelOpensNothing()
    {
        const QString paragraph = QStringLiteral("\u202A\u202B").repeated(100) + QStringLiteral("x");
        OpenFormatting formatting(paragraph, false);
        formatting.readTo(paragraph.size());
        const QString openers = formatting.openers();
        QCOMPARE(openers.count(QChar(0x202A)) + openers.count(QChar(0x202B)), 124);
    }

    void closersStandForWhatFollows_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("closers");
        QTest::newRow("what decides the direction after") << QStringLiteral("ab  ") + kBet << 3 << kBet;
        QTest::newRow("what decides the direction after, however far on")
            << QStringLiteral("ab") + QStringLiteral(".- ").repeated(4000) + kBet << 2 << kBet;
        QTest::newRow("nothing strong after") << QStringLiteral("ab") + QString(40, QLatin1Char(' ')) << 2 << QString();
        // The run ends with its embedding: what follows the close does not decide inside it.
        QTest::newRow("an embedding closed first") << QStringLiteral("\u202Bab  \u202C ") + kBet << 3 << QString();
        // An isolate opened before the end and closed past it: closed again, followed by what comes after its close.
        QTest::newRow("an isolate closed past the end")
            << QStringLiteral("ab \u2067cd") + QString(60, QLatin1Char(' ')) + QStringLiteral("\u2069 ") + kGimel << 6
            << QStringLiteral("\u2069") + kGimel;
        QTest::newRow("an isolate never closed") << QStringLiteral("ab \u2067cd") + QString(60, QLatin1Char(' ')) << 6 << QString();
    }
    void closersStandForWhatFollows()
    {
        QFETCH(QString, paragraph);
        QFETCH(int, end);
        QFETCH(QString, closers);
        std::optional<OpenFormatting::Closes> closes;
        const auto closed = [&]() -> const OpenFormatting::Closes& {
            if (!closes) {
                closes.emplace();
                OpenFormatting whole(paragraph, false, &*closes);
                whole.readTo(paragraph.size());
            }
            return *closes;
        };
        OpenFormatting formatting(paragraph, false);
        QCOMPARE(formatting.closers(end, 0, closed), closers);
        // Again, from what was found before.
        QCOMPARE(formatting.closers(end, 0, closed), closers);
    }
};

QTEST_MAIN(OpenFormattingTest)
#include "tst_openformatting.moc"
