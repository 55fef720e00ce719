// Font against Qt's layout of each whole paragraph, on texts made from seeds: every class of
// character the text layer meets (see support/TextOracle), at several sizes, widths and line
// limits. The same lines, the same measured widths and the same pixels (give or take a column)
// as Qt, with no exception. CI runs a fixed set of seeds; `scripts/fuzz oracle SECONDS` runs new
// ones for as long as it is given (TALQO_ORACLE_SECONDS, from TALQO_ORACLE_FIRST_SEED).
#include "support/TextOracle.h"

#include "kit/text/Font.h"
#include "kit/text/LineBreaker.h"

#include <QDir>
#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QtTest>

using namespace kit;

namespace {

constexpr std::uint32_t kSeeds = 160; // in CI
constexpr int kMostReported = 8;

struct Case {
    double size;
    double width;
    int maxLines;
    Qt::Alignment alignment;
};

// The cases each text is laid out in: sizes, widths (a bubble's, narrower, a sliver), line limits
// and alignments.
QList<Case> casesOf(std::uint32_t seed)
{
    const double sizes[] = {14, 17};
    const double widths[] = {265, 121.5, 37};
    QList<Case> cases;
    for (const double size : sizes)
        for (const double width : widths)
            cases.append({size, width, 0, Qt::AlignLeft});
    // A line limit and another alignment, taking turns between texts.
    const Qt::Alignment other[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    cases.append({14, 200, int(1 + seed % 3), other[seed % 3]});
    return cases;
}

QString describe(std::uint32_t seed, const Case& c, const QString& text)
{
    return QStringLiteral("seed %1, size %2, width %3, lines %4, alignment %5: %6")
        .arg(seed)
        .arg(c.size)
        .arg(c.width)
        .arg(c.maxLines)
        .arg(int(c.alignment))
        .arg(textoracle::spelled(text.left(400)));
}

// What differs between Font and Qt for `text` in case `c`; empty when nothing does.
QString differences(const QString& text, const Case& c)
{
    const Font font = Font::systemFont(c.size);
    const textoracle::Breaks expected = textoracle::qtBreaks(font, text, c.width);
    const QString s = LineBreaker::normalised(text);
    const LineBreaker::LaidText laid = LineBreaker::layOut(font, s, {c.width, Font::kUnlimited}, c.maxLines);
    const qsizetype shown = c.maxLines > 0 ? std::min<qsizetype>(c.maxLines, expected.lines.size()) : expected.lines.size();
    if (qsizetype(laid.count) != shown)
        return QStringLiteral("%1 lines where Qt has %2").arg(laid.count).arg(shown);
    double widest = 0;
    for (qsizetype i = 0; i < shown; ++i) {
        const LineBreaker::LaidLine& line = laid.broken->lines[std::size_t(i)];
        qsizetype length = line.length;
        while (length > 0 && s.at(line.start + length - 1) == QChar::LineSeparator)
            --length;
        if (textoracle::Line{line.start, length} != expected.lines.at(i))
            return QStringLiteral("line %1 is %2+%3 where Qt's is %4+%5")
                .arg(i).arg(line.start).arg(length).arg(expected.lines.at(i).start).arg(expected.lines.at(i).length);
        // A line may take more than its natural width to stay as it is (see the measured width
        // below), never less.
        if (qRound64(line.width * 64) < qRound64(expected.widths.at(i) * 64))
            return QStringLiteral("line %1 is %2 wide where Qt's is %3").arg(i).arg(line.width).arg(expected.widths.at(i));
        widest = std::max(widest, line.width);
    }
    const Rect measured = font.boundingRect(text, {c.width, Font::kUnlimited}, c.maxLines);
    if (measured.width != widest || measured.height != double(shown) * font.lineHeight())
        return QStringLiteral("measured %1 x %2, its lines %3 x %4").arg(measured.width).arg(measured.height).arg(widest).arg(double(shown) * font.lineHeight());
    // A box of the measured width shows the same lines, and a narrower one would not.
    if (c.maxLines == 0 && widest > 0 && widest <= c.width) {
        if (textoracle::qtBreaks(font, text, widest).lines != expected.lines)
            return QStringLiteral("Qt breaks the text otherwise at its measured width %1").arg(widest);
        const double naturalWidest = *std::max_element(expected.widths.begin(), expected.widths.end());
        if (widest > naturalWidest && textoracle::qtBreaks(font, text, widest - 1.0 / 64).lines == expected.lines)
            return QStringLiteral("Qt breaks the text the same at less than its measured width %1").arg(widest);
    }
    // The pixels, of the lines a picture of a few hundred pixels holds.
    const QSize canvas(int(std::min(c.width, 400.0)) + 20, int(std::min<qsizetype>(shown, 24) * font.lineHeight()) + 8);
    const Rect area{7.3, 4.6, c.width, Font::kUnlimited};
    const QImage drawn = textoracle::fontDrawn(font, text, area, c.alignment, c.maxLines, Qt::black, canvas);
    const QImage expectedPixels = textoracle::qtDrawn(font, text, area, c.alignment, c.maxLines, Qt::black, canvas);
    if (!textoracle::sameWithinAPixel(drawn, expectedPixels)) {
        if (!qEnvironmentVariableIsEmpty("TALQO_SNAPSHOTS")) {
            const QString name = QStringLiteral("oracle-%1-%2-%3").arg(qHash(text)).arg(c.size).arg(c.width);
            const QDir folder(qEnvironmentVariable("TALQO_SNAPSHOTS"));
            drawn.save(folder.filePath(name + QStringLiteral("-drawn.png")));
            expectedPixels.save(folder.filePath(name + QStringLiteral("-qt.png")));
        }
        return QStringLiteral("drawn otherwise");
    }
    return {};
}

} // namespace

class TextOracleTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt says so for each face it looks at for a script no face here draws.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.db.warning=false"));
    }
    void generatedTextsAsQtLaysThemOut()
    {
        std::uint32_t first = 1;
        std::uint32_t end = first + kSeeds;
        double seconds = 0;
        if (!qEnvironmentVariableIsEmpty("TALQO_ORACLE_SECONDS")) {
            seconds = qEnvironmentVariable("TALQO_ORACLE_SECONDS").toDouble();
            first = qEnvironmentVariableIsEmpty("TALQO_ORACLE_FIRST_SEED")
                        ? std::uint32_t(QDateTime::currentMSecsSinceEpoch())
                        : qEnvironmentVariable("TALQO_ORACLE_FIRST_SEED").toUInt();
            end = first - 1;
        }
        QElapsedTimer clock;
        clock.start();
        int compared = 0;
        QStringList failures;
        for (std::uint32_t seed = first; seed != end; ++seed) {
            if (seconds > 0 && clock.elapsed() > seconds * 1000)
                break;
            const QString text = textoracle::generated(seed);
            for (const Case& c : casesOf(seed)) {
                ++compared;
                const QString differing = differences(text, c);
                if (!differing.isEmpty())
                    failures.append(differing + QStringLiteral(" -- ") + describe(seed, c, text));
            }
        }
        qInfo("%d layouts compared with Qt's, seeds %u to %u, %lld ms", compared, first, first + compared / 7,
              static_cast<long long>(clock.elapsed()));
        if (!qEnvironmentVariableIsEmpty("TALQO_ORACLE_REPORT")) {
            QFile report(qEnvironmentVariable("TALQO_ORACLE_REPORT"));
            if (report.open(QIODevice::WriteOnly))
                report.write(failures.join(QLatin1Char('\n')).toUtf8());
        }
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 differ from Qt:\n").arg(failures.size()).arg(compared)
                                                 + failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TextOracleTest)
#include "tst_textoracle.moc"
