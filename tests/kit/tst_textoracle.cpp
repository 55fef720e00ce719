// The text layer against Qt's layout of each whole paragraph, on texts made from seeds: every class
// of character the text layer meets (see support/TextOracle), in every weight at the sizes the
// application uses, several widths, line limits (random ones too, eliding the rest) and
// alignments, and texts grown in pieces as a streamed answer is. The same lines, the same measured widths and boxes, and the same pixels as
// plain QTextLayout, with no exception; the reference reads nothing of the text layer. CI runs a
// fixed set of seeds; `scripts/fuzz oracle SECONDS` runs new ones for as long as it is given
// (TALQO_ORACLE_SECONDS, from TALQO_ORACLE_FIRST_SEED).
#include "support/TextOracle.h"

#include "kit/text/Font.h"
#include "kit/text/LineBreaker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPainter>
#include <QtTest>
#include <optional>
#include <random>

using namespace kit;
using textoracle::Line;

namespace {

constexpr std::uint32_t kSeeds = 128; // in CI

// CTest runs this program in parts (tests/CMakeLists.txt), each short enough to finish on a busy
// machine: TALQO_ORACLE_PART=rows:K/N runs the tests of fixed rows whose place in the list below is
// K modulo N, seeds:K/N the generated texts whose seed is K modulo N. Unset, it runs everything.
struct Part {
    bool seeds = true;
    std::uint32_t shard = 0;
    std::uint32_t shards = 1;
    bool rows = true;
    std::uint32_t rowShard = 0;
    std::uint32_t rowShards = 1;
};

Part part()
{
    const QString given = qEnvironmentVariable("TALQO_ORACLE_PART");
    const qsizetype colon = given.indexOf(QLatin1Char(':'));
    const QStringList of = given.mid(colon + 1).split(QLatin1Char('/'));
    if (colon < 0 || of.size() != 2 || of.at(1).toUInt() == 0)
        return {};
    const std::uint32_t k = of.at(0).toUInt();
    const std::uint32_t n = of.at(1).toUInt();
    if (given.startsWith(QLatin1String("rows:")))
        return {false, 0, 1, true, k, n};
    if (given.startsWith(QLatin1String("seeds:")))
        return {true, k, n, false, 0, 1};
    return {};
}

// The tests of fixed rows, in the order parts take them.
enum class Rows { Found, Reported, Known, Huge, FormatAndControl, EveryCodePoint };

bool runsHere(Rows rows)
{
    const Part p = part();
    return p.rows && std::uint32_t(rows) % p.rowShards == p.rowShard;
}

constexpr const char* kRowsElsewhere = "another part of this program runs these rows";
constexpr int kMostReported = 8;
// A paragraph a layer may give Qt a window at a time, and the lines a picture compared holds.
constexpr qsizetype kHugeParagraph = 16384;
constexpr qsizetype kLinesPictured = 24;

struct Case {
    double size;
    Font::Weight weight;
    double width;
    int maxLines = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The cases each text is laid out in: each weight at one of the application's sizes and one width (a
// bubble's, narrower, a sliver), two of them again at another size and width, and a line limit with
// another alignment; the sizes, widths and alignment taking turns from text to text.
constexpr int kUnlimitedCases = 6; // the first ones
QList<Case> casesOf(std::uint32_t seed)
{
    const QList<double>& sizes = textoracle::applicationSizes();
    const auto size = [&](std::uint32_t k) { return sizes.at(qsizetype((seed * 7 + k * 3) % std::uint32_t(sizes.size()))); };
    const double widths[] = {265, 121.5, 37};
    const QList<Font::Weight>& weights = textoracle::weights();
    QList<Case> cases;
    for (std::uint32_t w = 0; w < 4; ++w)
        cases.append({size(w), weights.at(w), widths[(seed + w) % 3]});
    for (std::uint32_t k = 0; k < 2; ++k)
        cases.append({size(k + 5), weights.at((seed + 2 * k + 1) % 4), widths[(seed + k + 2) % 3]});
    const Qt::Alignment other[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    cases.append({size(9), weights.at(seed % 4), 200, int(1 + seed % 3), other[seed % 3]});
    return cases;
}

// A case that elides `text` (every other one, not a huge paragraph) at a random line limit, in a
// random size, weight, width to a quarter of a point and alignment: the last shown line may start
// anywhere and its rest may end inside any cluster.
std::optional<Case> elidedCase(std::uint32_t seed, const QString& text)
{
    if (seed % 2 == 0 || text.size() > kHugeParagraph)
        return std::nullopt;
    std::mt19937 random(seed ^ 0x5EEDu);
    const auto below = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
    const QList<double>& sizes = textoracle::applicationSizes();
    Case c{sizes.at(qsizetype(below(std::uint32_t(sizes.size())))), textoracle::weights().at(qsizetype(below(4))),
           30 + double(below(271 * 4)) / 4};
    const qsizetype lines = textoracle::qtBreaks(Font::systemFont(c.size, c.weight), text, c.width).lines.size();
    if (lines < 2)
        return std::nullopt;
    c.maxLines = int(1 + below(std::uint32_t(std::min<qsizetype>(lines - 1, 64))));
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    c.alignment = alignments[below(3)];
    return c;
}

QString describe(std::uint32_t seed, const Case& c, const QString& text)
{
    return QStringLiteral("seed %1, %2 %3, width %4, lines %5, alignment %6: %7")
        .arg(seed)
        .arg(c.size)
        .arg(textoracle::weightName(c.weight))
        .arg(c.width)
        .arg(c.maxLines)
        .arg(int(c.alignment))
        .arg(textoracle::spelled(text.left(400)));
}

// The layer's lines of `text` at `width` as far as `maxLines` shows them: the one place that reads
// how the layer breaks a text (Font's interface does not say), easy to change with the layer.
QList<Line> layerLines(const Font& font, const QString& text, double width, int maxLines)
{
    const QString s = LineBreaker::normalised(text);
    const LineBreaker::LaidText laid = LineBreaker::layOut(font, s, {width, Font::kUnlimited}, maxLines);
    QList<Line> lines;
    for (std::size_t i = 0; i < laid.count; ++i) {
        const LineBreaker::LaidLine& line = laid.broken->lines[i];
        qsizetype length = line.length;
        while (length > 0 && s.at(line.start + length - 1) == QChar::LineSeparator)
            --length;
        lines.append({line.start, length, line.width});
    }
    return lines;
}

qint64 in64ths(double width) { return qRound64(width * 64); }

// The layer's picture of `text`, drawn by Font::drawText with the painter clipped to the picture
// as a view's is.
QImage layerDrawn(const Font& font, const QString& text, const Rect& area, const Case& c, QSize canvas)
{
    QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(picture.rect());
    font.drawText(painter, text, area, c.alignment | Qt::AlignTop, c.maxLines, Qt::black);
    return picture;
}

// How the pictures of `shown` lines from line `first` on differ, the layer's and Qt's.
QString picturesDiffer(const Font& font, const QString& text, const Case& c, qsizetype shown, qsizetype first)
{
    const double h = textoracle::lineHeight(c.size);
    const QSize canvas(int(std::min(c.width, 400.0)) + 20, int(double(std::min(shown - first, kLinesPictured)) * h) + 8);
    const Rect area{7.3, 4.6 - double(first) * h, c.width, Font::kUnlimited};
    const QImage drawn = layerDrawn(font, text, area, c, canvas);
    const QImage qt = textoracle::qtDrawn(textoracle::qtFont(c.size, c.weight), c.size, text, area, c.alignment,
                                          c.maxLines, Qt::black, canvas);
    const QString differing = textoracle::pictureDifference(drawn, qt, area.y, h, shown);
    if (!differing.isEmpty() && !qEnvironmentVariableIsEmpty("TALQO_SNAPSHOTS")) {
        const QString name = QStringLiteral("oracle-%1-%2-%3-%4").arg(qHash(text)).arg(c.size).arg(int(c.weight)).arg(c.width);
        const QDir folder(qEnvironmentVariable("TALQO_SNAPSHOTS"));
        drawn.save(folder.filePath(name + QStringLiteral("-drawn.png")));
        qt.save(folder.filePath(name + QStringLiteral("-qt.png")));
    }
    return differing;
}

// What differs between the text layer and Qt for `text` in case `c`; empty when nothing does.
QString differences(const QString& text, const Case& c)
{
    const Font font = Font::systemFont(c.size, c.weight);
    const QFont qt = textoracle::qtFont(c.size, c.weight);
    // Qt's first layout of a face's fallback in a process can place a glyph otherwise than every
    // later one (a NUL beside emoji, in Semibold): both sides are compared after it.
    (void)textoracle::qtLines(qt, text, c.width);
    const QList<Line> expected = textoracle::qtLines(qt, text, c.width);
    const qsizetype shown = c.maxLines > 0 ? std::min<qsizetype>(c.maxLines, expected.size()) : expected.size();
    const QList<Line> laid = layerLines(font, text, c.width, c.maxLines);
    if (laid.size() != shown)
        return QStringLiteral("%1 lines where Qt has %2").arg(laid.size()).arg(shown);
    double widest = 0;
    for (qsizetype i = 0; i < shown; ++i) {
        const Line& line = laid.at(i);
        const Line& qtLine = expected.at(i);
        if (line.start != qtLine.start || line.length != qtLine.length)
            return QStringLiteral("line %1 is %2+%3 where Qt's is %4+%5")
                .arg(i).arg(line.start).arg(line.length).arg(qtLine.start).arg(qtLine.length);
        if (in64ths(line.width) != in64ths(qtLine.width))
            return QStringLiteral("line %1 is %2 wide where Qt's is %3").arg(i).arg(line.width).arg(qtLine.width);
        widest = std::max(widest, qtLine.width);
    }
    const Rect measured = font.boundingRect(text, {c.width, Font::kUnlimited}, c.maxLines);
    const double height = double(shown) * textoracle::lineHeight(c.size);
    if (in64ths(measured.width) != in64ths(widest) || in64ths(measured.height) != in64ths(height))
        return QStringLiteral("measured %1 x %2 where Qt's lines are %3 x %4").arg(measured.width).arg(measured.height).arg(widest).arg(height);
    // The pixels of the first lines, and of the last where there are more.
    QString differing = picturesDiffer(font, text, c, shown, 0);
    if (differing.isEmpty() && shown > kLinesPictured)
        differing = picturesDiffer(font, text, c, shown, shown - kLinesPictured);
    return differing.isEmpty() ? QString() : QStringLiteral("drawn otherwise: ") + differing;
}

// A case of a text grown in pieces: at a width no other case uses, so that no layout of the whole
// text is kept from before.
Case grownCase(Case c)
{
    c.width = 180.25;
    c.maxLines = 0;
    c.alignment = Qt::AlignLeft;
    return c;
}

// `text` given to the layer in pieces as a streamed answer is (a piece measured, its lines kept as
// a row keeps them, and drawn, a long one broken ahead first), then compared whole with Qt's layout
// of it afresh.
QString grownDifferences(const QString& text, const Case& c, std::uint32_t seed)
{
    const Font font = Font::systemFont(c.size, c.weight);
    std::mt19937 random(seed);
    Font::KeptLines kept;
    QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setClipRect(scratch.rect());
    const qsizetype most = std::max<qsizetype>(1, text.size() / 6);
    for (qsizetype end = 0; end < text.size();) {
        const qsizetype grown = 1 + qsizetype(random() % std::uint32_t(most));
        end = std::min(text.size(), end + grown);
        const QString piece = text.left(end);
        if (grown > 1024)
            font.breakAhead(piece, c.width);
        (void)font.boundingRect(piece, {c.width, Font::kUnlimited}, 0, kept);
        font.drawText(painter, piece, {0, 0, c.width, Font::kUnlimited}, Qt::AlignLeft | Qt::AlignTop, 0, Qt::black);
    }
    const QString differing = differences(text, c);
    return differing.isEmpty() ? QString() : QStringLiteral("grown in pieces: ") + differing;
}

// The cases generated text `seed` is compared in: a huge paragraph costs a second or so a case, so
// a third of them, taking turns.
QList<Case> comparedCases(std::uint32_t seed, const QString& text)
{
    const QList<Case> cases = casesOf(seed);
    if (text.size() <= kHugeParagraph)
        return cases;
    QList<Case> some;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        if (i % 3 == seed % 3)
            some.append(cases.at(i));
    }
    return some;
}

// What differs from Qt for `text` in each case of `cases`, one line each; empty when nothing does.
QStringList differencesIn(const QString& text, const QList<Case>& cases, const QString& name)
{
    QStringList found;
    for (const Case& c : cases) {
        const QString differing = differences(text, c);
        if (!differing.isEmpty())
            found.append(QStringLiteral("%1: %2 -- %3").arg(name, differing, describe(0, c, text)));
    }
    return found;
}

// Every size, weight and width of the lists.
QList<Case> everyCase(const QList<double>& sizes, const QList<Font::Weight>& weights, const QList<double>& widths)
{
    QList<Case> cases;
    for (const double size : sizes)
        for (const Font::Weight weight : weights)
            for (const double width : widths)
                cases.append({size, weight, width});
    return cases;
}

QList<double> widthsFrom(double first, double last, double step)
{
    QList<double> widths;
    for (double w = first; w <= last; w += step)
        widths.append(w);
    return widths;
}

QString fromCodePoint(char32_t c) { return QString::fromUcs4(&c, 1); }

QString nested(int depth, const QString& inside)
{
    const QChar opens[] = {QChar(0x2067), QChar(0x2066), QChar(0x202B), QChar(0x2068), QChar(0x202A)};
    QString text;
    QString closes;
    for (int i = 0; i < depth; ++i) {
        const QChar open = opens[i % 5];
        text += open + (i % 2 ? QStringLiteral("\u05D0\u05D1 ") : QStringLiteral("ab 1.5 "));
        closes.prepend(open == QChar(0x202B) || open == QChar(0x202A) ? QChar(0x202C) : QChar(0x2069));
    }
    return text + inside + closes + QStringLiteral(" end.");
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TextOracleTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt says so for each face it looks at for a script no face here draws, and again each time
        // it shapes such a script in a face without its tables.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.db.warning=false"));
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.trimmed().startsWith(QLatin1String("OpenType support missing for")))
                previous(type, context, message);
        });
    }
    void generatedTextsAsQtLaysThemOut()
    {
        const Part shard = part();
        if (!shard.seeds)
            QSKIP("other parts of this program run the generated texts");
        std::uint32_t first = 1;
        std::uint32_t end = first + kSeeds;
        double seconds = 0;
        if (!qEnvironmentVariableIsEmpty("TALQO_ORACLE_SECONDS")) {
            seconds = qEnvironmentVariable("TALQO_ORACLE_SECONDS").toDouble();
            first = qEnvironmentVariableIsEmpty("TALQO_ORACLE_FIRST_SEED")
                        ? std::uint32_t(QDateTime::currentMSecsSinceEpoch())
                        : qEnvironmentVariable("TALQO_ORACLE_FIRST_SEED").toUInt();
            end = qEnvironmentVariableIsEmpty("TALQO_ORACLE_SEEDS")
                      ? first - 1
                      : first + qEnvironmentVariable("TALQO_ORACLE_SEEDS").toUInt();
        }
        QElapsedTimer clock;
        clock.start();
        int compared = 0;
        std::uint32_t seed = first;
        QStringList failures;
        for (; seed != end; ++seed) {
            if (seconds > 0 && clock.elapsed() > seconds * 1000)
                break;
            if (seed % shard.shards != shard.shard)
                continue;
            const QString text = textoracle::generated(seed);
            for (const Case& c : comparedCases(seed, text)) {
                ++compared;
                const QString differing = differences(text, c);
                if (!differing.isEmpty())
                    failures.append(differing + QStringLiteral(" -- ") + describe(seed, c, text));
            }
            // Every other text elided at a random line limit.
            if (const std::optional<Case> c = elidedCase(seed, text)) {
                ++compared;
                const QString differing = differences(text, *c);
                if (!differing.isEmpty())
                    failures.append(differing + QStringLiteral(" -- ") + describe(seed, *c, text));
            }
            // Every other text grown in pieces too, in one of its cases' faces.
            if (seed % 2 == 0) {
                ++compared;
                const Case c = grownCase(casesOf(seed).at(qsizetype(seed / 2 % kUnlimitedCases)));
                const QString differing = grownDifferences(text, c, seed);
                if (!differing.isEmpty())
                    failures.append(differing + QStringLiteral(" -- ") + describe(seed, c, text));
            }
        }
        qInfo("%d layouts compared with Qt's, seeds %u to %u, %lld ms", compared, first, seed - 1,
              static_cast<long long>(clock.elapsed()));
        if (!qEnvironmentVariableIsEmpty("TALQO_ORACLE_REPORT")) {
            QFile report(qEnvironmentVariable("TALQO_ORACLE_REPORT"));
            if (report.open(QIODevice::WriteOnly))
                report.write(failures.join(QLatin1Char('\n')).toUtf8());
        }
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 differ from Qt:\n").arg(failures.size()).arg(compared)
                                                 + failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }

    // Generated texts once laid out otherwise than Qt does, in the cases they are compared in.
    void foundGeneratedTextsAsQtLaysThemOut_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::newRow("lines near the end of a huge paragraph's first window, overridden") << 8776u;
        QTest::newRow("lines near the end of a window, overridden right to left") << 6722u;
        QTest::newRow("lines near the end of a window, embedded right to left") << 9620u;
        QTest::newRow("the line before a window's last, overridden, in a bubble") << 32709u;
        // Qt breaks where the boundary finder sees no place to break: not broken anywhere.
        QTest::newRow("a line ending where only Qt may break, beside scripts without a face") << 32831u;
    }
    void foundGeneratedTextsAsQtLaysThemOut()
    {
        if (!runsHere(Rows::Found))
            QSKIP(kRowsElsewhere);
        QFETCH(uint, seed);
        // As the seed gave it when it was found, before huge paragraphs had brackets and separators.
        const QString text = textoracle::generated(seed, false);
        const QStringList failures = differencesIn(text, comparedCases(seed, text), QString());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }

    // Texts found laid out, measured or drawn otherwise than Qt does, each in every case given.
    void reportedTextsAsQtLaysThemOut_data()
    {
        using W = Font::Weight;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Case>>("cases");
        const QString hello = QStringLiteral("Hello \U0001F389");
        // Qt measures it 53.39 wide at 14 Medium, and breaks it below.
        QTest::newRow("words and a colour emoji at 14 Medium, widths around its own")
            << hello << everyCase({14}, {W::Medium}, widthsFrom(44, 64, 0.25));
        QTest::newRow("words and a colour emoji in every weight and size")
            << hello << everyCase(textoracle::applicationSizes(), textoracle::weights(), {265, 60, 48, 30});
        QTest::newRow("a colour emoji between words at 20 Bold")
            << QStringLiteral("Hello \U0001F389 Hello") << everyCase({20}, {W::Bold}, {265, 150, 120, 100, 80, 60, 40});
        QTest::newRow("a ligature across the 4,096th character, a letter a line")
            << QString(4095, QLatin1Char('a')) + QStringLiteral("fi") + QString(60, QLatin1Char('a'))
            << everyCase({24}, {W::Regular, W::Bold}, {8});
        // Qt cannot break inside a glyph: a ligature of two clusters overflows a narrower box.
        QTest::newRow("ligatures wider than the box")
            << QStringLiteral("afia ffl fi office") << everyCase({14, 24}, textoracle::weights(), {4, 8});
        QTest::newRow("a ligature across the 8,192nd character in a bubble")
            << QString(8190, QLatin1Char('a')) + QStringLiteral("fi") + QString(60, QLatin1Char('a'))
            << everyCase({14}, {W::Regular}, {265});
        // At 121.5 Qt breaks its third line inside "mgr"; narrower, it ends it at the word before.
        QTest::newRow("a line broken inside a word, at widths where Qt ends it a word sooner")
            << QStringLiteral("kjyvcnn xollywe\u00F8vdz\u0085\u202B \u4F08\u4FA1\u4EE7\u4E59\uFF1F \u2068\u4F21\uFF01 mgr\u2069 "
                              "\u2067r \u2067\u202B\u05DB\u05D4\u202C\u2069\u2069 ")
            << everyCase({18}, textoracle::weights(), widthsFrom(100, 140, 0.5));
        const QString pictographs = QStringLiteral("\U0001F642\U0001F479\u200D\U0001F5BE");
        QTest::newRow("joined pictographs, emoji and not, at 15 every quarter pixel")
            << pictographs << everyCase({15}, {W::Regular}, widthsFrom(1, 146, 0.25));
        QTest::newRow("joined pictographs, emoji and not, in every weight")
            << pictographs + QStringLiteral(" ab ") + pictographs
            << everyCase({13, 17}, textoracle::weights(), widthsFrom(10, 130, 8));
        const QString overridden = QStringLiteral("ab \u202E") + QStringLiteral("abc def, 12 ghi (jk) lmn. ").repeated(700)
                                   + QStringLiteral("\u202C cd");
        QTest::newRow("an override open across a huge paragraph")
            << overridden << everyCase({14, 17}, {W::Regular, W::Semibold}, {265, 121.5});
        QTest::newRow("an embedding open across a huge paragraph")
            << QString(overridden).replace(QChar(0x202E), QChar(0x202B)) << everyCase({15}, {W::Medium}, {265});
        QTest::newRow("an isolate open across a huge paragraph")
            << QString(overridden).replace(QChar(0x202E), QChar(0x2067)).replace(QChar(0x202C), QChar(0x2069))
            << everyCase({16}, {W::Bold}, {200});
        // The inner isolate opens in one window and closes in another: its direction comes from both sides.
        const QString unit = QStringLiteral("abc \u05D0\u05D1\u05D2 def 12, ");
        QTest::newRow("an isolate opened and closed in different windows of a huge paragraph")
            << QStringLiteral("ab \u2067") + unit.repeated(700) + QStringLiteral("ghi 12\u2066") + unit.repeated(400)
                   + QStringLiteral("\u2069 cd")
            << everyCase({16}, {W::Medium}, {265, 121.5});
    }
    void reportedTextsAsQtLaysThemOut()
    {
        if (!runsHere(Rows::Reported))
            QSKIP(kRowsElsewhere);
        QFETCH(QString, text);
        QFETCH(QList<Case>, cases);
        const QStringList failures = differencesIn(text, cases, QString());
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cases differ from Qt:\n").arg(failures.size()).arg(cases.size())
                                                 + failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }

    // Texts that once differed from Qt, or stopped the layer, each in the cases of the first seeds.
    void knownTextsAsQtLaysThemOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seeds"); // whose cases it is laid out in
        const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
        const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
        QTest::newRow("isolate's close after an emoji") << QStringLiteral("abc \u2728 def \u2069 ghi") << 3;
        QTest::newRow("isolate before an emoji") << QStringLiteral("\u2068abc \u2069 \U0001F389 ok") << 3;
        QTest::newRow("musical format marks")
            << QStringLiteral("abc \U0001D173 \U0001F389 def \U0001D17A ghi \U0001D175\U0001D176 jkl \U0001D179 \u2728 mno") << 3;
        QTest::newRow("Mongolian vowel separator") << QStringLiteral("abc \U0001F389 def \u180E ghi jkl") << 3;
        QTest::newRow("letter mark beside a lone flag letter")
            << hebrew + QStringLiteral(" \u061C\U0001F1E6 \u05D4 ") + hebrew + QStringLiteral(" \U0001F1E6\u061C \u05D4") << 3;
        QTest::newRow("C0 and C1 controls")
            << QStringLiteral("abc \u0001 def \u001F \U0001F389 ghi \u007F jkl \u0080 \u0094 mno \u009F \u2728") << 3;
        QTest::newRow("Arabic number signs")
            << QStringLiteral("\u0600\u0661\u0662 abc \u0601 \U0001F389 \u0602\u0663 \u0603 \u0604 \u0605\u0664 def") << 3;
        QTest::newRow("a paragraph's own PDF")
            << QStringLiteral("abc \u202B def \u05E9\u05DC\u05D5\u05DD \u202C ghi.") << 3;
        QTest::newRow("unmatched PDF") << QStringLiteral("abc def \u202C ghi jkl mno pqr \U0001F389 stu vwx yz.") << 3;
        QTest::newRow("unmatched PDI in a right-to-left line") << hebrew + QStringLiteral(" \u2069 abc 12 ") + hebrew << 3;
        for (const int depth : {6, 12, 20, 64, 130})
            QTest::newRow(qPrintable(QStringLiteral("isolates nested %1 deep").arg(depth))) << nested(depth, hebrew) << 3;
        QTest::newRow("lone CR in a right-to-left paragraph") << hebrew + QStringLiteral(" 12.\r") + hebrew + QStringLiteral(".") << 3;
        QTest::newRow("NEL in a right-to-left paragraph") << hebrew + QStringLiteral(" 12.\u0085") + hebrew + QStringLiteral(".") << 3;
        QTest::newRow("joiner between flag letters")
            << QStringLiteral("abc \U0001F1EF\u200D\U0001F1F5 def \U0001F1FA\u200D\U0001F1F8\U0001F1E9\u200D\U0001F1EA ghi") << 3;
        QTest::newRow("Arabic word broken mid-word")
            << QStringLiteral("\u0627\u0644\u0645\u0633\u062A\u0634\u0641\u064A\u0627\u062A").repeated(12) + QStringLiteral(" ") + arabic << 3;
        // What Qt's eliding keeps of the part it cuts off, far past the cut.
        for (const char16_t kept : {0x200E, 0x200F, 0x202B, 0x2067, 0x2069, 0xFEFF, 0x061C})
            QTest::newRow(qPrintable(QStringLiteral("cut text with U+%1 far past the cut").arg(quint32(kept), 4, 16)))
                << QStringLiteral("abc ") + QStringLiteral("\u05D0\u05D1\u05D2 \u05D3\u05D4 ").repeated(60) + QChar(kept)
                       + QStringLiteral("jkl mno") << 3;
        QTest::newRow("emoji before two spaces, aligned centre and right")
            << QStringLiteral("udx 653860.5% z \U0001F642  itobkwnzsg 567.5% Weutdtl \u2728  abc def ghi") << 3;
        QTest::newRow("emoji and spaces ending paragraphs, aligned centre and right")
            << QStringLiteral("abc \U0001F389 \ndef \u2728  \nghi \U0001F469\u200D\U0001F467 ") << 3;
        QTest::newRow("flag letters after a joined sequence")
            << QStringLiteral("le\u00E9tuzx 6.5%  \U0001F3F3\uFE0F\u200D\U0001F308\U0001F1E7\U0001F1ED\U0001F1E9"
                              "\U0001F1E9\U0001F1F9\U0001F1EA\nxvjrnlhqws \U0001F469\u200D\U0001F4BB\U0001F1EF\U0001F1F5") << 3;
        QTest::newRow("flag letters after an emoji")
            << QStringLiteral("ab \U0001F389\U0001F1E7\U0001F1ED\U0001F1E9\U0001F1E9\U0001F1F9\U0001F1EA cd") << 3;
        // Long (Qt decodes each colour emoji's picture again each time it lays a line out): one seed's cases.
        QTest::newRow("flag letters after emoji, a long paragraph")
            << QStringLiteral("ab \U0001F389\U0001F1E7\U0001F1ED\U0001F1E9\U0001F1E9\U0001F1F9\U0001F1EA cd x\u2728\U0001F1EF\U0001F1F5 ").repeated(160) << 1;
        // Where a line breaks as ideographs meet Latin letters, Qt adds the bearing of a glyph it
        // finds by its place in the ideographs' item, which starts with the emoji before them.
        QTest::newRow("ideographs after an emoji, then Latin letters")
            << QStringLiteral("\U0001F3F4\u200D\u2620\uFE0F\u4FB2\u00F8y \u4FB2\u4E40 fffff \U0001F44D\U0001F3FD\u4E30\uFF1B yy") << 3;
        QTest::newRow("a word running into a joined emoji sequence, after an emoji with a selector")
            << QStringLiteral("\u263A\uFE0F\U0001F600 egdn 6.5% bz\u0142jrt 244.5% vpxyx\U0001F3F4\u200D\u2620\uFE0F ") << 3;
        QTest::newRow("last line with emoji, its space past the width, aligned right")
            << QStringLiteral("bl 310690.5% \u2728 paqzgo 82.5% ") << 3;
        // Qt gives digits, spaces and emoji the script of the letters beside them; some faces
        // place a line of them a pixel apart by script.
        QTest::newRow("a line of digits and an emoji in a paragraph of words")
            << QStringLiteral("128101 832 \U0001F680 Ubgpk 97.5% ") << 3;
        // Drawn from glyphs Qt kept while breaking, a tab stands where breaking placed it: such a
        // paragraph is laid out again to be drawn, as plain Qt draws it.
        QTest::newRow("tabs after emoji and letters outside the basic plane")
            << QStringLiteral("ab \U0001F389 cd\tef \U0001D400\U0001D401\tgh \u2728\t\U0001F469\u200D\U0001F4BB ij\tkl") << 3;
        QTest::newRow("paragraph separator after a glyph inked past its advance")
            << QStringLiteral("qwkybbv ckw\u2029") << 3;
        QTest::newRow("lone CR after a glyph inked past its advance") << QStringLiteral("qwkybbv ckw\r") << 3;
        QTest::newRow("Hindi lines ending in a mark")
            << QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u093F ").repeated(30) << 3;
        // Arabic, Hebrew, numbers and Latin over many paragraphs: 1.8k units.
        QString mixed;
        for (int i = 0; mixed.size() < 1800; ++i)
            mixed += arabic + QStringLiteral(" %1 ").arg(i * 37) + hebrew + QStringLiteral(", %1.5% ok Qt 6.4 (").arg(i)
                     + hebrew + QStringLiteral(") and more words") + (i % 3 == 2 ? QStringLiteral("\n") : QStringLiteral(" "));
        QTest::newRow("right-to-left and numbers over paragraphs") << mixed << 3;
    }
    void knownTextsAsQtLaysThemOut()
    {
        if (!runsHere(Rows::Known))
            QSKIP(kRowsElsewhere);
        QFETCH(QString, text);
        QFETCH(int, seeds);
        QList<Case> cases;
        for (int seed = 0; seed < seeds; ++seed)
            cases += casesOf(std::uint32_t(seed));
        const QStringList failures = differencesIn(text, cases, QString());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }

    // Paragraphs longer than 16,384 characters, which a layer may give Qt a window at a time: texts a
    // person writes, and long runs without a break opportunity.
    // Qt shapes a run of one script and direction longer than 4096 characters in parts cut at every
    // 4096th, which its windows do not: a word of another script or direction comes every 3000.
    void hugeParagraphsAsQtLaysThemOut_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("between");
        QTest::newRow("Arabic and Hebrew prose with numbers")
            << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 2024, "
                              "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD (45.6%) \u0661\u0662\u0663 ok. ")
            << QString();
        QTest::newRow("Hindi prose") << QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E, \u0915\u0948\u0938\u0947 \u0939\u094B? ")
                                     << QStringLiteral("OK ");
        QTest::newRow("Thai without spaces") << QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A\u0E1C\u0E21\u0E0A\u0E37\u0E48\u0E2D")
                                             << QStringLiteral(" OK ");
        QTest::newRow("Latin with marks and emoji")
            << QStringLiteral("cafe\u0301 na\u0308ive \U0001F469\u200D\U0001F4BB r\u00E9sum\u00E9 \u2068x\u2069 ")
            << QString();
        QTest::newRow("Arabic without spaces") << QStringLiteral("\u0627\u0644\u0645\u0633\u062A\u0634\u0641\u064A\u0627\u062A")
                                               << QStringLiteral("OK");
        QTest::newRow("Hebrew letters and marks without spaces") << QStringLiteral("\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD\u200F")
            << QStringLiteral("OK");
    }
    void hugeParagraphsAsQtLaysThemOut()
    {
        if (!runsHere(Rows::Huge))
            QSKIP(kRowsElsewhere);
        QFETCH(QString, unit);
        QFETCH(QString, between);
        const QString run = unit.repeated(3000 / unit.size()) + between;
        const QString text = run.repeated(kHugeParagraph * 3 / 2 / run.size() + 1);
        QVERIFY(text.size() > kHugeParagraph);
        const QList<Case> cases = {{14, Font::Weight::Regular, 265}, {17, Font::Weight::Bold, 121.5},
                                   {14, Font::Weight::Medium, 200, 3, Qt::AlignRight}};
        const QStringList failures = differencesIn(text, cases, QString());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }

    // Each format and control character of planes 0 to 2 between words and emoji, at a bubble's
    // width and a sliver.
    void formatAndControlCharactersAsQtLaysThemOut()
    {
        if (!runsHere(Rows::FormatAndControl))
            QSKIP(kRowsElsewhere);
        const QList<Case> cases = {{14, Font::Weight::Regular, 265}, {17, Font::Weight::Semibold, 37}};
        QStringList failures;
        int characters = 0;
        for (char32_t c = 0; c < 0x30000; ++c) {
            const QChar::Category category = QChar::category(c);
            if (category != QChar::Other_Format && category != QChar::Other_Control)
                continue;
            ++characters;
            const QString x = fromCodePoint(c);
            const QString text = QStringLiteral("abc ") + x + QStringLiteral("\U0001F389 def ") + x
                                 + QStringLiteral(" ghi \u2728") + x + QStringLiteral(" \u05D0\u05D1 ") + x + QStringLiteral("jkl");
            failures += differencesIn(text, cases, QStringLiteral("U+%1").arg(quint32(c), 4, 16, QLatin1Char('0')));
        }
        QVERIFY(characters > 120);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 differ from Qt:\n").arg(failures.size())
                                                 + failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }

    // Every assigned code point of planes 0 to 2, 48 at a time, laid out and drawn as Qt does, the
    // weights taking turns.
    void everyCodePointAsQtLaysItOut()
    {
        if (!runsHere(Rows::EveryCodePoint))
            QSKIP(kRowsElsewhere);
        constexpr int kAtATime = 48;
        QStringList failures;
        QString text;
        int taken = 0;
        int blocks = 0;
        for (char32_t c = 0; c < 0x30000; ++c) {
            if (QChar::category(c) != QChar::Other_NotAssigned && QChar::category(c) != QChar::Other_Surrogate) {
                text += fromCodePoint(c);
                ++taken;
            }
            if (taken == kAtATime || (c + 1 == 0x30000 && taken > 0)) {
                ++blocks;
                const Case c{14, textoracle::weights().at(blocks % 4), 121.5};
                failures += differencesIn(text, {c}, QStringLiteral("block %1").arg(blocks));
                text.clear();
                taken = 0;
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 blocks differ from Qt:\n").arg(failures.size()).arg(blocks)
                                                 + failures.mid(0, kMostReported).join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TextOracleTest)
#include "tst_textoracle.moc"
