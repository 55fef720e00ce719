#include "support/TextOracle.h"

#include "kit/text/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QtTest>
#include <atomic>
#include <functional>
#include <thread>

using namespace kit;

namespace {

// The translator's and chat's bubble text: 14 points wrapped at 265 on a 375-point screen.
const Font kBubbleFont = Font::systemFont(14);
constexpr double kBubbleWidth = 265;
// A paragraph the text layer gives Qt a window at a time past this length.
constexpr qsizetype kHugeParagraph = 16384;

// Family, rainbow flag and skin-tone sequences: clusters of many characters, each drawn in colour.
// Repeated whole: a text that ends inside a surrogate pair is shaped differently by Qt far before it.
const QString kEmojiSequences = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\U0001F3F3\uFE0F\u200D\U0001F308\U0001F44D\U0001F3FD");

// Words with colour emoji among them, as answers have them, and emoji glued to letters, digits and
// signs (the line may break beside some and not beside others: "🇯🇵%" holds together).
const QString kWordsWithEmoji = QStringLiteral(
    "Great idea! \U0001F389 Let's go \U0001F680\U0001F680 tomorrow, ok? \U0001F44D\U0001F3FD The "
    "family \U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 says hi \u2764\uFE0F and "
    "\U0001F1EF\U0001F1F5 too.\n\u2728 sparkles \u2728\U0001F3F3\uFE0F\u200D\U0001F308 end\n");
const QString kEmojiAgainstSigns = QStringLiteral(
    "a\u2728b \U0001F1EF\U0001F1F5% (\U0001F389) \"\U0001F680\" 1\U0001F44D2 $\U0001F600 "
    "\U0001F1EF\U0001F1F5-\U0001F1EF\U0001F1F5 x\U0001F389\U0001F389y \u4E2D\U0001F389\u3002 ");
// Characters no face here draws (mahjong tiles, alchemical symbols) beside emoji.
const QString kUndrawnAmongEmoji =
    QStringLiteral("x\U0001F000 \U0001F389\U0001F700 \U0001F680 \U0001F001\U0001F389 ");
const QString kRightToLeftWithEmoji =
    QStringLiteral("\u05E9\u05DC\u05D5\u05DD \U0001F600 \u05E2\u05D5\u05DC\u05DD, good \U0001F389 day.\n");

// Odd runs of flag letters: Qt draws the flags the face has from where they stand ("U", Japan,
// Japan, France), where pairing from the run's start would give others.
const QString kOddFlagRun = QStringLiteral("\U0001F1FA\U0001F1EF\U0001F1F5\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7");
// Flags side by side (Japan, France, Germany): the face pairs the run from its start, as clusters do.
const QString kFlagsSideBySide = QStringLiteral("\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA");
const QString kOddFlagRuns = QStringLiteral("\U0001F1E6\U0001F1EF\U0001F1F5 \U0001F1EF\U0001F1F5\U0001F1EB "
                                            "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1F8");

QString repeatedTo(const QString& unit, qsizetype length) { return unit.repeated(length / unit.size() + 1).left(length); }

struct Breaks {
    QStringList lines;
    double widest = 0; // of the lines' advances
};

// Qt's breaking of the whole text at once, as the reference: each line's text (without its line
// break) and width.
void wholeTextLines(const Font& font, const QString& text, double width,
                    const std::function<void(QString, double)>& take)
{
    QString s = text;
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(s, font.toQt());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString piece = s.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        take(piece, line.naturalTextWidth());
    }
    layout.endLayout();
}

Breaks wholeTextBreaks(const Font& font, const QString& text, double width)
{
    Breaks breaks;
    wholeTextLines(font, text, width, [&](const QString& line, double lineWidth) {
        breaks.lines.append(line);
        breaks.widest = std::max(breaks.widest, lineWidth);
    });
    return breaks;
}

qint64 charactersBrokenBy(const std::function<void()>& work)
{
    const qint64 before = Font::breakStatsOfThisThread().characters;
    work();
    return Font::breakStatsOfThisThread().characters - before;
}

// Runs `work` on a thread of its own: nothing broken before, and its own statistics.
template <class Work> auto onNewThread(Work work)
{
    decltype(work()) result;
    std::thread thread([&] { result = work(); });
    thread.join();
    return result;
}

// A bubble's measure of `text` on a thread of its own, and what it gave the line breaker.
std::pair<Rect, Font::BreakStats> measuredOnNewThread(const QString& text)
{
    return onNewThread([&] {
        const Rect measured = kBubbleFont.boundingRect(text, {kBubbleWidth, Font::kUnlimited});
        return std::pair(measured, Font::breakStatsOfThisThread());
    });
}

// Whether two pictures of text show the same glyphs in the same places, give or take a pixel to
// the side: a face that places glyphs on whole pixels (the CJK one) may round a glyph of a line
// shaped on its own the other way from the same glyph in the whole paragraph.
bool sameWithinAPixel(const QImage& a, const QImage& b)
{
    constexpr int kTolerance = 48; // of 255, in grey
    const auto near = [](const QImage& from, const QImage& to) {
        for (int y = 0; y < from.height(); ++y) {
            for (int x = 0; x < from.width(); ++x) {
                const int grey = qGray(from.pixel(x, y));
                bool found = false;
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = x + dx >= 0 && x + dx < to.width() && std::abs(grey - qGray(to.pixel(x + dx, y))) <= kTolerance;
                if (!found)
                    return false;
            }
        }
        return true;
    };
    return a.size() == b.size() && near(a, b) && near(b, a);
}

// A paragraph option as the text layer lays one out: leading alignment on the right of a
// right-to-left paragraph, the direction from its first strong character.
QTextOption paragraphOption(const QString& paragraph, QTextOption::WrapMode wrap)
{
    QTextOption option(paragraph.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(wrap);
    return option;
}

// Lines `first` to `first + count` of Qt's layout of `paragraph` (no line breaks in it) at `width`,
// leading alignment on the right of a right-to-left one, each `font.lineHeight()` below the one before.
QImage qtLinesDrawn(const Font& font, const QString& paragraph, double width, int first, int count)
{
    QImage picture(int(width) + 20, int(std::ceil(count * font.lineHeight())), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    QTextLayout layout(paragraph, font.toQt());
    layout.setTextOption(paragraphOption(paragraph, QTextOption::WrapAtWordBoundaryOrAnywhere));
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    // With the lines beside them, whose ink may reach in.
    for (int i = std::max(0, first - 1); i <= first + count && i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        line.draw(&painter, QPointF(0, (i - first) * font.lineHeight() + font.baseline() - line.y() - line.ascent()));
    }
    return picture;
}

// The same lines as Font::drawText draws them, the text laid out from far above.
QImage fontLinesDrawn(const Font& font, const QString& text, double width, int first, int count)
{
    QImage picture(int(width) + 20, int(std::ceil(count * font.lineHeight())), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(picture.rect());
    const double height = font.boundingRect(text, {width, Font::kUnlimited}).height;
    font.drawText(painter, text, {0, -first * font.lineHeight(), width, height}, Qt::AlignLeft | Qt::AlignTop, 0, Qt::black);
    return picture;
}

} // namespace

class TextLayoutTest final : public QObject {
    Q_OBJECT

private slots:
    void linesMatchTheWholeText_data();
    void linesMatchTheWholeText();
    void oneLineLabelBreaksWhatItShows_data();
    void oneLineLabelBreaksWhatItShows();
    void cutTextElidesAsQt_data();
    void cutTextElidesAsQt();
    void longRunBreaksInBoundedWindows();
    void hugeParagraphBreaksInBoundedWindows_data();
    void hugeParagraphBreaksInBoundedWindows();
    void hugeParagraphKeepsItsOpenFormatting_data();
    void hugeParagraphKeepsItsOpenFormatting();
    void hugeParagraphReadsAsQtReadsIt_data();
    void hugeParagraphReadsAsQtReadsIt();
    void shortLinesAreNotShapedAgain();
    void keptLinesServeEveryThread_data();
    void keptLinesServeEveryThread();
    void linesPaintAsQtDrawsThem_data();
    void linesPaintAsQtDrawsThem();
    void emojiShowWhereTheLabelIs_data();
    void emojiShowWhereTheLabelIs();
    void paragraphsReadInTheirOwnDirection_data();
    void paragraphsReadInTheirOwnDirection();
    void sameLinesOnEveryThread();
};

void TextLayoutTest::linesMatchTheWholeText_data()
{
    QTest::addColumn<Font>("font");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    // Each several thousand characters long, past where Qt shapes a run in parts (4,096).
    QTest::newRow("prose") << kBubbleFont << repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog. "), 6000)
                           << kBubbleWidth;
    QTest::newRow("run without spaces") << kBubbleFont << repeatedTo(QStringLiteral("abcdefghij"), 6000) << kBubbleWidth;
    QTest::newRow("narrow letters") << kBubbleFont << repeatedTo(QStringLiteral("il1|"), 6000) << kBubbleWidth;
    QTest::newRow("Chinese with punctuation")
        << kBubbleFont << repeatedTo(QStringLiteral("床前明月光，疑是地上霜。「舉頭望明月」，低頭思故鄉！"), 6000) << kBubbleWidth;
    QTest::newRow("long words among short")
        << kBubbleFont << repeatedTo(QStringLiteral("a ") + QString(QLatin1Char('x')).repeated(700) + QStringLiteral(" b c "), 6000)
        << kBubbleWidth;
    QTest::newRow("paragraphs") << kBubbleFont << repeatedTo(QStringLiteral("Line one\n\nsecond, longer line of text here\n"), 6000)
                                << kBubbleWidth;
    QTest::newRow("emoji and accents") << kBubbleFont << repeatedTo(QStringLiteral("e\u0301\U0001F44D\U0001F3FD好"), 6000) << kBubbleWidth;
    // Lines that end in a letter whose ink reaches past its advance ("y", "f").
    const QString paragraph = QStringLiteral(
        "The quick brown fox jumps over the lazy dog. This is a plain English paragraph that should wrap over "
        "several lines inside the bubble without clipping the last line or overlapping anything.");
    for (const double width : {kBubbleWidth, 255.0, 240.0, 152.25})
        QTest::addRow("a paragraph at %g", width) << kBubbleFont << paragraph << width;
    QTest::newRow("overhanging letters") << kBubbleFont << repeatedTo(QStringLiteral("a lazy fly of staff, fifty jiffy stuff "), 6000)
                                         << kBubbleWidth;
    QTest::newRow("Chinese and English")
        << kBubbleFont << repeatedTo(QStringLiteral("你好，世界！混合 English 与中文 text wrapping f. 这是一段普通的中文段落。"), 6000)
        << kBubbleWidth;
    QTest::newRow("narrow column") << kBubbleFont << repeatedTo(QStringLiteral("word "), 3000) << 20.0;
    QTest::newRow("emoji sequences") << kBubbleFont << kEmojiSequences.repeated(300) << kBubbleWidth;
    QTest::newRow("emoji in a narrow column") << kBubbleFont << kEmojiSequences.repeated(150) << 20.0;
    QTest::newRow("emoji among words")
        << kBubbleFont << repeatedTo(QStringLiteral("ok ") + kEmojiSequences.repeated(9) + QStringLiteral("\U0001F1EF\U0001F1F5 a\u0301 b "), 6000)
        << kBubbleWidth;
    QTest::newRow("emoji lines") << kBubbleFont << repeatedTo(kEmojiSequences + QStringLiteral("\n\n\U0001F600x\n"), 6000) << kBubbleWidth;
    QTest::newRow("short lines") << kBubbleFont << repeatedTo(QStringLiteral("x\n"), 6000) << kBubbleWidth;
    QTest::newRow("short lines of several kinds")
        << kBubbleFont << repeatedTo(QStringLiteral("x\n\n- item\nAV\nthe line that is long enough to wrap once at the width\n"), 6000)
        << kBubbleWidth;
    QTest::newRow("unlimited width") << kBubbleFont << repeatedTo(QStringLiteral("no break at all "), 6000) << Font::kUnlimited;
    QTest::newRow("words with emoji") << kBubbleFont << repeatedTo(kWordsWithEmoji, 6000) << kBubbleWidth;
    QTest::newRow("emoji against letters and signs") << kBubbleFont << repeatedTo(kEmojiAgainstSigns, 6000) << kBubbleWidth;
    QTest::newRow("words with emoji in a narrow column") << kBubbleFont << repeatedTo(kWordsWithEmoji, 3000) << 40.0;
    // Cut, a family is drawn as two or more pictures, too wide to stay beside the word.
    QTest::newRow("sequences that fit beside a word")
        << kBubbleFont << repeatedTo(QStringLiteral("ab \U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "), 6000) << 40.0;
    QTest::newRow("right to left with emoji") << kBubbleFont << repeatedTo(kRightToLeftWithEmoji, 6000) << kBubbleWidth;
    QTest::newRow("words with emoji and symbols no face draws")
        << kBubbleFont << repeatedTo(kWordsWithEmoji + kUndrawnAmongEmoji, 6000) << kBubbleWidth;
    QTest::newRow("flags side by side")
        << kBubbleFont << repeatedTo(kFlagsSideBySide + QStringLiteral(" words ") + kFlagsSideBySide + kFlagsSideBySide, 6000)
        << kBubbleWidth;
    QTest::newRow("odd runs of flag letters")
        << kBubbleFont << repeatedTo(kOddFlagRun + QStringLiteral(" ") + kOddFlagRuns + QStringLiteral(" words ") + kOddFlagRun, 6000)
        << kBubbleWidth;
    // The weights titles, buttons and history rows are drawn in, beside colour emoji too.
    const QStringList beside = {QStringLiteral("Hello \U0001F389"), QStringLiteral("Hello \U0001F389 Hello"),
                                kWordsWithEmoji.repeated(3)};
    const std::pair<const char*, Font::Weight> weights[] = {
        {"Medium", Font::Weight::Medium}, {"Semibold", Font::Weight::Semibold}, {"Bold", Font::Weight::Bold}};
    for (const auto& [name, weight] : weights) {
        for (const double size : {14.0, 20.0}) {
            for (const double width : {40.0, 52.5, 60.0, 80.0, 120.0, kBubbleWidth}) {
                for (qsizetype i = 0; i < beside.size(); ++i)
                    QTest::addRow("%s %g: text %lld at %g", name, size, qlonglong(i), width)
                        << Font::systemFont(size, weight) << beside[i] << width;
            }
        }
        QTest::addRow("%s: words with emoji", name) << Font::systemFont(15, weight) << repeatedTo(kWordsWithEmoji, 6000)
                                                     << kBubbleWidth;
        QTest::addRow("%s: a run across 4,096", name)
            << Font::systemFont(24, weight) << QString(QLatin1Char('a')).repeated(4095) + QStringLiteral("fi") + QString(QLatin1Char('a')).repeated(60)
            << 8.0;
    }
    // Pictographs joined into sequences no face draws as one.
    QTest::newRow("joined pictographs") << Font::systemFont(15)
                                        << QStringLiteral("\U0001F642\U0001F479\u200D\U0001F5BE ").repeated(300) << 60.0;
}

// A text, and a text that grows at its end (a streamed answer), break exactly as the whole text.
void TextLayoutTest::linesMatchTheWholeText()
{
    QFETCH(Font, font);
    QFETCH(QString, text);
    QFETCH(double, width);
    const Breaks expected = wholeTextBreaks(font, text, width);
    const Rect grown = [&] {
        for (qsizetype length = 300; length < text.size(); length += 997)
            (void)font.boundingRect(text.left(length), {width, Font::kUnlimited});
        return font.boundingRect(text, {width, Font::kUnlimited});
    }();
    const Rect fresh = onNewThread([&] { return font.boundingRect(text, {width, Font::kUnlimited}); });
    // The measured width holds the lines' advances and the ink that the last glyph of a line may
    // put past its advance (a fraction of the size at most), within the width (but for a cluster
    // wider than it). Qt breaks the text the same way again at that width (when it fits the given
    // one), so a box of the measured size shows the lines measured.
    const double inkPastAdvance = font.pointSize() / 4;
    const double most = expected.widest > width ? expected.widest : std::min(width, expected.widest + inkPastAdvance);
    for (const Rect& r : {grown, fresh}) {
        QCOMPARE(qRound(r.height / font.lineHeight()), expected.lines.size());
        QVERIFY2(r.width >= expected.widest && r.width <= most,
                 qPrintable(QStringLiteral("%1 for advances of %2").arg(r.width).arg(expected.widest)));
        if (expected.widest <= width)
            QCOMPARE(wholeTextBreaks(font, text, r.width).lines, expected.lines);
    }
}

void TextLayoutTest::oneLineLabelBreaksWhatItShows_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("prose") << repeatedTo(QStringLiteral("The number is long "), 100'000);
    QTest::newRow("digits") << repeatedTo(QStringLiteral("0123456789"), 100'000);
    QTest::newRow("Chinese") << repeatedTo(QStringLiteral("備案號碼"), 100'000);
}

// A label that shows one line (a user or filing number) lays out about that line, not the text.
void TextLayoutTest::oneLineLabelBreaksWhatItShows()
{
    QFETCH(QString, text);
    Label label(Rect{0, 0, 335, 44});
    label.setFont(Font::systemFont(14));
    label.setText(text);
    QImage shot;
    const qint64 broken = charactersBrokenBy([&] {
        QCOMPARE(label.sizeThatFits({335, 44}).height, std::ceil(Font::systemFont(14).lineHeight()));
        shot = label.grab().toImage();
    });
    QVERIFY2(broken < 10'000, qPrintable(QString::number(broken)));
    // What follows the shown line only decides that it ends in an ellipsis.
    label.setText(text.left(400));
    QCOMPARE(label.grab().toImage(), shot);
}

void TextLayoutTest::cutTextElidesAsQt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<Font>("font");
    QTest::addColumn<double>("width");    // the first drawn at
    QTest::addColumn<double>("widest");   // the last, a fifth of a point at a time
    const QString digits = repeatedTo(QStringLiteral("1234 5678 "), 100'000);
    QTest::newRow("digits") << digits << 1 << kBubbleFont << 200.0 << 200.0;
    // Qt's eliding keeps the marks of the part it cuts off: a right-to-left one turns the line round.
    QTest::newRow("digits, a right-to-left mark far after") << digits + QStringLiteral("\u200F") << 1 << kBubbleFont << 200.0 << 200.0;
    QTest::newRow("two lines, a right-to-left mark far after") << digits + QStringLiteral("\u200F") << 2 << kBubbleFont << 200.0 << 200.0;
    // Qt gives digits the script of the letters beside them, however far, and so maybe another face.
    QTest::newRow("digits, a letter far after") << digits + QStringLiteral("\u0710") << 1 << kBubbleFont << 200.0 << 200.0;
    QTest::newRow("prose, an embedding far after")
        << repeatedTo(QStringLiteral("The number is long "), 100'000) + QStringLiteral("\u202B\u05E9\u202C") << 1 << kBubbleFont
        << 200.0 << 200.0;
    // A family is one cluster of eleven units: the rest elided never ends inside one, where its
    // first members would stand in its place.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString families = QStringLiteral("ab\n") + family.repeated(11) + QStringLiteral("11") + family;
    for (const Font::Weight weight : textoracle::weights())
        QTest::addRow("families, %s", qPrintable(textoracle::weightName(weight)))
            << families << 1 << Font::systemFont(14, weight) << 215.0 << 222.8;
    // A history card's three lines, overridden right to left: the elided one reads so too.
    const QString words = repeatedTo(QStringLiteral("history card words "), 30 * 6);
    QTest::newRow("override open before the elided line") << QStringLiteral("\u202E") + words << 3
                                                           << Font::systemFont(13) << 311.0 << 311.0;
    QTest::newRow("isolate open before the elided line, first strong in it")
        << QStringLiteral("\u2068\u05E9\u05DC\u05D5\u05DD ") + words << 2 << Font::systemFont(13) << 200.0 << 200.0;
    // A right-to-left paragraph whose elided line begins with English: it still reads right to left.
    QTest::newRow("right-to-left paragraph, English on the elided line")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD ") + words << 2 << Font::systemFont(13) << 200.0 << 200.0;
}

// A cut text ends in Qt's eliding of the rest of it, on one line, however long the rest, read in the
// direction and formatting its paragraph has open there.
void TextLayoutTest::cutTextElidesAsQt()
{
    QFETCH(QString, text);
    QFETCH(int, maxLines);
    QFETCH(Font, font);
    QFETCH(double, width);
    QFETCH(double, widest);
    for (; width <= widest + 0.01; width += 0.2) {
        const QSize canvas(int(width) + 40, int(std::ceil(maxLines * font.lineHeight())) + 8);
        const Rect area{0, 0, width, double(canvas.height())};
        const QImage expected = textoracle::qtDrawn(textoracle::qtFont(font.pointSize(), font.weight()), font.pointSize(),
                                                    text, area, Qt::AlignLeft, maxLines, Qt::black, canvas);
        QImage drawn(canvas, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::darkGray);
        {
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::TextAntialiasing);
            font.drawText(painter, text, area, Qt::AlignLeft | Qt::AlignTop, maxLines, Qt::black);
        }
        if (drawn != expected && !qEnvironmentVariableIsEmpty("TALQO_SNAPSHOTS")) {
            const QString name = QStringLiteral("/cut-%1-%2-%3.png").arg(QString::fromLatin1(QTest::currentDataTag())).arg(width);
            drawn.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("drawn")));
            expected.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("qt")));
        }
        QVERIFY2(drawn == expected, qPrintable(QStringLiteral("at width %1").arg(width)));
    }
}

// A megabyte without a space is given to Qt's breaker in short windows, each character about once:
// Qt's own breaking of such a run costs its length squared.
void TextLayoutTest::longRunBreaksInBoundedWindows()
{
    const QString text = repeatedTo(QStringLiteral("0123456789abcdef"), 1 << 20);
    const auto [r, stats] = measuredOnNewThread(text);
    QVERIFY2(stats.characters < text.size() * 3 / 2, qPrintable(QString::number(stats.characters)));
    QVERIFY2(stats.longestPiece <= 8192, qPrintable(QString::number(stats.longestPiece)));
    const int lines = qRound(r.height / kBubbleFont.lineHeight());
    QVERIFY(lines > text.size() / 60 && lines < text.size() / 20); // 30-odd characters a line
    QVERIFY(r.width <= kBubbleWidth);
}

void TextLayoutTest::hugeParagraphBreaksInBoundedWindows_data()
{
    QTest::addColumn<QString>("unit");
    QTest::newRow("Arabic without spaces") << QStringLiteral("\u0627\u0644\u0645\u0633\u062A\u0634\u0641\u064A\u0627\u062A");
    QTest::newRow("Hindi without spaces") << QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947\u0915\u093F");
    QTest::newRow("letters and marks") << QStringLiteral("abc\u200Ede\u0301f\u202Bg\u202C");
    QTest::newRow("Hebrew prose") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, 12. ");
}

// A paragraph of a quarter of a million characters is given to Qt a window at a time, each character about once (Qt's layout of it whole takes seconds, and of a
// megabyte minutes), measured, drawn and grown as it streams in to the lines a fresh measure gives.
void TextLayoutTest::hugeParagraphBreaksInBoundedWindows()
{
    QFETCH(QString, unit);
    const QString text = repeatedTo(unit, 1 << 18);
    const auto [r, stats] = measuredOnNewThread(text);
    QVERIFY2(stats.characters < text.size() * 2, qPrintable(QString::number(stats.characters)));
    QVERIFY2(stats.longestPiece <= 8192, qPrintable(QString::number(stats.longestPiece)));
    QVERIFY(r.height > 1000 * kBubbleFont.lineHeight() && r.width <= kBubbleWidth);
    const Rect grown = onNewThread([&] {
        for (const qsizetype length : {text.size() / 3, text.size() / 2 + 7, text.size() - 1})
            (void)kBubbleFont.boundingRect(text.left(length), {kBubbleWidth, Font::kUnlimited});
        return kBubbleFont.boundingRect(text, {kBubbleWidth, Font::kUnlimited});
    });
    QCOMPARE(grown, r);
    QImage screen(300, 700, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.setClipRect(screen.rect());
    kBubbleFont.drawText(painter, text, {0, 0, kBubbleWidth, r.height}, Qt::AlignLeft | Qt::AlignTop, 0, Qt::black);
    kBubbleFont.drawText(painter, text, {0, 0, kBubbleWidth, 500}, Qt::AlignLeft | Qt::AlignTop, 20, Qt::black);
    painter.end();
    QVERIFY(screen != [&] {
        QImage blank(screen.size(), screen.format());
        blank.fill(Qt::white);
        return blank;
    }());
}

void TextLayoutTest::hugeParagraphKeepsItsOpenFormatting_data()
{
    QTest::addColumn<QString>("text");
    const QString words = QStringLiteral("abc def, 12 ghi (jk) lmn. ").repeated(700);
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12 abc, \u05E2\u05D5\u05DC\u05DD. ").repeated(900);
    QTest::newRow("override") << QStringLiteral("ab \u202E") + words + QStringLiteral("\u202C cd");
    // Hebrew and Latin words, whose order on a line follows the direction they are embedded in.
    QTest::newRow("embedding") << QStringLiteral("ab \u202B") + hebrew + QStringLiteral("\u202C cd");
    QTest::newRow("isolate") << QStringLiteral("ab \u2067") + hebrew + QStringLiteral("\u2069 cd");
    QTest::newRow("first strong isolate") << QStringLiteral("ab \u2068") + hebrew + QStringLiteral("\u2069 cd");
    QTest::newRow("nested, in a right-to-left paragraph")
        << QStringLiteral("\u05D0 \u202B\u2066\u202A") + hebrew + QStringLiteral("\u202C\u2069\u202C cd");
    // Nothing open at the windows: nothing opened again.
    QTest::newRow("closed before the windows") << QStringLiteral("ab \u202Ecd\u202C ") + words;
}

// A paragraph past LineBreaker's huge length given to Qt a window at a time reads in each window
// as in the whole paragraph: the embeddings, overrides and isolates open across a window's start
// are open in it. Qt's own layout of the whole (some 18,000 characters) is the reference.
void TextLayoutTest::hugeParagraphKeepsItsOpenFormatting()
{
    QFETCH(QString, text);
    QVERIFY(text.size() > 16384);
    const Font font = kBubbleFont;
    const Breaks expected = wholeTextBreaks(font, text, kBubbleWidth);
    QCOMPARE(qRound(font.boundingRect(text, {kBubbleWidth, Font::kUnlimited}).height / font.lineHeight()),
             expected.lines.size());
    // Lines away from where Qt shapes a run of 4,096 characters in parts.
    for (const int first : {6, 180, 300}) {
        const QImage drawn = fontLinesDrawn(font, text, kBubbleWidth, first, 12);
        const QImage qt = qtLinesDrawn(font, text, kBubbleWidth, first, 12);
        if (drawn != qt && !qEnvironmentVariableIsEmpty("TALQO_SNAPSHOTS")) {
            const QString name = QStringLiteral("/huge-%1-%2-%3.png").arg(QString::fromLatin1(QTest::currentDataTag())).arg(first);
            drawn.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("drawn")));
            qt.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("qt")));
        }
        QVERIFY2(drawn == qt, qPrintable(QStringLiteral("lines from %1 differ").arg(first)));
    }
}

void TextLayoutTest::hugeParagraphReadsAsQtReadsIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    const QString alef = QStringLiteral("\u05D0");
    QString hebrew;
    for (int i = 0; hebrew.size() < 300; ++i)
        hebrew += QString(QChar(char16_t(0x05D0 + i % 27))) + (i % 5 == 4 ? QStringLiteral(" ") : QString());
    const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 ");
    struct Row {
        const char* name;
        QString text;
        double width;
    };
    const QList<Row> rows = {
        // Qt ends open formatting at a paragraph separator: the words after it read left to right.
        {"an override ended by a paragraph separator",
         QStringLiteral("ab \u202Eover\u2029 ") + QStringLiteral("hello world ").repeated(1400), kBubbleWidth},
        // Each bracket pair holds right-to-left letters after a right-to-left one, and a window starts
        // inside some of them: its close takes the direction the pair does, as in the whole paragraph.
        {"bracket pairs across windows",
         QStringLiteral("abc ") + (alef + QStringLiteral(" (") + hebrew + QStringLiteral(") def ")).repeated(60), kBubbleWidth},
        // Each bracket pair opens after a right-to-left letter, holding one and then hundreds of
        // Latin letters: it reads left to right, in the window that opens it too.
        {"bracket pairs across windows' ends",
         QStringLiteral("abc ") + (alef + QStringLiteral(" (") + hebrew.left(6) + QStringLiteral(" ")
                                   + QStringLiteral("lorem ipsum dolor ").repeated(14) + QStringLiteral(") def "))
                                      .repeated(70),
         kBubbleWidth},
        // Greek accents (neutral, with a script) in runs longer than a window's context, between
        // Arabic words: they read right to left, as the words around them.
        {"long runs of accents between Arabic words",
         QStringLiteral("abc ") + (arabic + QStringLiteral("\u0384\u0385 ").repeated(16)).repeated(320), kBubbleWidth},
        // An isolate opened between right-to-left words and closed windows later, before another:
        // it takes its direction from both sides, in the window that opens it too.
        {"isolates closed windows after they open",
         QStringLiteral("abc ") + (hebrew.left(40) + QStringLiteral(" \u2067") + hebrew.repeated(3) + QStringLiteral("\u2069 ")
                                   + hebrew.left(30) + QStringLiteral(" def "))
                                      .repeated(18),
         kBubbleWidth},
        // Runs of signs between Hebrew words, across a window's end: they read right to left, as
        // the words on both sides, however far past the window the next word is.
        {"runs of signs across windows' ends, in a narrow box",
         QStringLiteral("abc ") + (hebrew.left(12) + QStringLiteral(" ") + QStringLiteral(".- ").repeated(22) + QStringLiteral(" ")).repeated(240),
         37},
        {"runs of signs across windows' ends",
         QStringLiteral("abc ") + (hebrew.left(12) + QStringLiteral(" ") + QStringLiteral(".- ").repeated(22) + QStringLiteral(" ")).repeated(240),
         121.5},
    };
    for (const Row& row : rows) {
        QVERIFY(row.text.size() > kHugeParagraph);
        QTest::newRow(row.name) << row.text << row.width;
        QTest::newRow(qPrintable(QStringLiteral("%1, cut to 16,384").arg(QLatin1String(row.name))))
            << row.text.left(kHugeParagraph) << row.width;
    }
}

// A paragraph read by Unicode's bidirectional algorithm as Qt reads it whole, whether or not it is
// given to Qt a window at a time: every line drawn as in Qt's layout of the whole paragraph.
void TextLayoutTest::hugeParagraphReadsAsQtReadsIt()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    const Font font = kBubbleFont;
    const Breaks expected = wholeTextBreaks(font, text, width);
    QCOMPARE(qRound(font.boundingRect(text, {width, Font::kUnlimited}).height / font.lineHeight()), expected.lines.size());
    constexpr int kLinesAPicture = 100;
    for (int first = 0; first < expected.lines.size(); first += kLinesAPicture) {
        const QImage drawn = fontLinesDrawn(font, text, width, first, kLinesAPicture);
        const QImage qt = qtLinesDrawn(font, text, width, first, kLinesAPicture);
        if (drawn != qt && !qEnvironmentVariableIsEmpty("TALQO_SNAPSHOTS")) {
            const QString name = QStringLiteral("/read-%1-%2-%3.png").arg(qHash(text)).arg(first);
            drawn.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("drawn")));
            qt.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("qt")));
        }
        QVERIFY2(drawn == qt, qPrintable(QStringLiteral("lines from %1 differ").arg(first)));
    }
}

// Qt lays out each line after a hard break on its own, a microsecond or two however short: short
// lines seen before are not given to it again.
void TextLayoutTest::shortLinesAreNotShapedAgain()
{
    const QString text = repeatedTo(QStringLiteral("x\n"), 1 << 16);
    const auto [r, stats] = measuredOnNewThread(text);
    QVERIFY2(stats.characters < text.size() / 100, qPrintable(QString::number(stats.characters)));
    QCOMPARE(qRound(r.height / kBubbleFont.lineHeight()), text.size() / 2 + 1);
}

void TextLayoutTest::keptLinesServeEveryThread_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("height");
    QTest::newRow("prose") << repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog. "), 20'000) << Font::kUnlimited;
    QTest::newRow("words with emoji") << repeatedTo(kWordsWithEmoji, 20'000) << Font::kUnlimited;
    QTest::newRow("run without spaces") << repeatedTo(QStringLiteral("abcdefghij"), 20'000) << Font::kUnlimited;
    QTest::newRow("short lines") << repeatedTo(QStringLiteral("x\n"), 20'000) << Font::kUnlimited;
    // Measured only as far as a bubble shows: the lines after those kept are broken where they are needed.
    QTest::newRow("cut") << repeatedTo(QStringLiteral("Chinese 中文的句子，还有更多。 and more "), 20'000) << 400.0;
}

// Lines a row keeps, measured on one thread, are taken by another at the measured width without
// breaking the text again, as they were kept though the thread that kept them has gone on to break
// the text grown since (the two share lines); lines past them continue as the text breaks at that
// width; once let go, they are no longer found.
void TextLayoutTest::keptLinesServeEveryThread()
{
    QFETCH(QString, text);
    QFETCH(double, height);
    auto [measured, kept] = onNewThread([&] {
        Font::KeptLines lines;
        const Rect r = kBubbleFont.boundingRect(text, {kBubbleWidth, height}, 0, lines);
        (void)kBubbleFont.boundingRect(text + QStringLiteral(" and more\nanother paragraph"), {kBubbleWidth, Font::kUnlimited});
        return std::pair(r, lines);
    });
    const auto measuredWithout = [&](Size limit) {
        return onNewThread([&] {
            const Rect r = kBubbleFont.boundingRect(text, limit);
            return std::pair(r, Font::breakStatsOfThisThread().characters);
        });
    };
    const auto [shown, broken] = measuredWithout(measured.size());
    QCOMPARE(shown, measured);
    QCOMPARE(broken, 0);
    const auto [whole, brokenPast] = measuredWithout({measured.width, Font::kUnlimited});
    kept = {};
    const auto [fresh, freshBroken] = measuredWithout({measured.width, Font::kUnlimited});
    QCOMPARE(whole, fresh);
    QVERIFY(freshBroken > 0);
    QVERIFY2(brokenPast < freshBroken, qPrintable(QString::number(brokenPast)));
}

void TextLayoutTest::linesPaintAsQtDrawsThem_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("width");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QColor>("color");
    const QString lines = kEmojiSequences + QStringLiteral("\n\U0001F600\U0001F600\n") + kEmojiSequences.repeated(3);
    QTest::newRow("bubble") << 0 << kEmojiSequences.repeated(8) << 14.0 << kBubbleWidth << QPointF(12, 10) << QColor(Qt::black);
    QTest::newRow("fraction of a pixel") << 0 << kEmojiSequences.repeated(8) << 14.0 << kBubbleWidth << QPointF(12.4, 10.7)
                                         << QColor(Qt::black);
    QTest::newRow("other colour") << 0 << kEmojiSequences.repeated(8) << 14.0 << kBubbleWidth << QPointF(12.4, 10.7)
                                  << QColor(Qt::white);
    QTest::newRow("other size") << 0 << kEmojiSequences.repeated(8) << 17.0 << kBubbleWidth << QPointF(12.4, 10.7)
                                << QColor(Qt::white);
    QTest::newRow("narrower") << 0 << kEmojiSequences.repeated(8) << 17.0 << 100.0 << QPointF(12.4, 10.7) << QColor(Qt::white);
    QTest::newRow("other text") << 0 << lines << 17.0 << 100.0 << QPointF(0.5, 0.25) << QColor(Qt::white);
    QTest::newRow("emoji among words") << 0 << QStringLiteral("\U0001F44Dgood \U0001F3F3\uFE0F\u200D\U0001F308")
                                       << 14.0 << kBubbleWidth << QPointF(3.3, 4.6) << QColor(Qt::red);
    QTest::newRow("lines of words with emoji") << 0 << kWordsWithEmoji << 14.0 << kBubbleWidth << QPointF(3.3, 4.6)
                                               << QColor(Qt::black);
    QTest::newRow("emoji against letters and signs")
        << 0 << kEmojiAgainstSigns << 17.0 << 200.0 << QPointF(12.4, 10.7) << QColor(Qt::white);
    QTest::newRow("emoji between right-to-left words")
        << 0 << QStringLiteral("Hello \u05E9\u05DC\u05D5\u05DD \U0001F389\U0001F680 \u05E2\u05D5\u05DC\u05DD ok \U0001F389")
        << 14.0 << kBubbleWidth << QPointF(3.3, 4.6) << QColor(Qt::black);
    QTest::newRow("emoji beside symbols no face draws")
        << 0 << kWordsWithEmoji + kUndrawnAmongEmoji << 14.0 << kBubbleWidth << QPointF(3.3, 4.6) << QColor(Qt::black);
    QTest::newRow("odd run of flag letters") << 0 << kOddFlagRun << 14.0 << kBubbleWidth << QPointF(3.3, 4.6)
                                             << QColor(Qt::black);
    QTest::newRow("odd runs of flag letters") << 0 << kOddFlagRuns << 14.0 << kBubbleWidth << QPointF(3.3, 4.6)
                                              << QColor(Qt::black);
    QTest::newRow("flags side by side among words")
        << 0 << QStringLiteral("Flags ") + kFlagsSideBySide + QStringLiteral(" and ") + kFlagsSideBySide + kFlagsSideBySide
        << 14.0 << kBubbleWidth << QPointF(3.3, 4.6) << QColor(Qt::black);
    QTest::newRow("odd runs of flag letters among words")
        << 0 << QStringLiteral("Flags ") + kOddFlagRun + QStringLiteral(" and ") + kOddFlagRuns + QStringLiteral(" here, ")
               + kOddFlagRun + QStringLiteral("!")
        << 14.0 << kBubbleWidth << QPointF(3.3, 4.6) << QColor(Qt::black);
    // Medium, Semibold and Bold beside colour emoji, at a fraction of a pixel.
    for (const int weight : {1, 2, 3}) {
        QTest::addRow("weight %d: hello and an emoji", weight)
            << weight << QStringLiteral("Hello \U0001F389 Hello") << 20.0 << kBubbleWidth << QPointF(3.3, 4.6) << QColor(Qt::black);
        QTest::addRow("weight %d: words with emoji", weight)
            << weight << kWordsWithEmoji << 14.0 << kBubbleWidth << QPointF(12.4, 10.7) << QColor(Qt::black);
    }
}

// Text drawn in a label is the text Qt draws: each line of the whole text's layout at its place.
void TextLayoutTest::linesPaintAsQtDrawsThem()
{
    QFETCH(int, weight);
    QFETCH(QString, text);
    QFETCH(double, size);
    QFETCH(double, width);
    QFETCH(QPointF, origin);
    QFETCH(QColor, color);
    const Font font = Font::systemFont(size, Font::Weight(weight));
    const QSize canvas(300, 300);
    const Rect area{origin.x(), origin.y(), width, 280};
    QImage expected(canvas, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::darkGray);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font.toQt());
        painter.setPen(color);
        int index = 0;
        wholeTextLines(font, text, width, [&](const QString& line, double) {
            painter.drawText(QPointF(area.x, area.y + index++ * font.lineHeight() + font.baseline()), line);
        });
    }
    for (int round = 0; round < 2; ++round) {
        QImage drawn(canvas, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::darkGray);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::TextAntialiasing);
        font.drawText(painter, text, area, Qt::AlignLeft | Qt::AlignTop, 0, color);
        painter.end();
        if (drawn != expected && !qEnvironmentVariableIsEmpty("TALQO_SNAPSHOTS")) {
            const QString tag = QString::fromLatin1(QTest::currentDataTag());
            drawn.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + QStringLiteral("/emoji-drawn-%1.png").arg(tag));
            expected.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + QStringLiteral("/emoji-expected-%1.png").arg(tag));
        }
        QCOMPARE(drawn, expected);
    }
}

void TextLayoutTest::emojiShowWhereTheLabelIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("words with emoji") << kWordsWithEmoji;
    QTest::newRow("lines of emoji") << kEmojiSequences.repeated(3) + QStringLiteral("\n") + kEmojiSequences;
}

// A label placed inside another view draws its emoji where Qt draws them, in its own place: the
// pictures are placed in the window's pixels, not the label's.
void TextLayoutTest::emojiShowWhereTheLabelIs()
{
    QFETCH(QString, text);
    const Font font = kBubbleFont;
    const QPointF place(17, 29);
    const double height = std::ceil(font.boundingRect(text, {kBubbleWidth, Font::kUnlimited}).height);
    View parent(Rect{0, 0, 320, 240});
    auto* label = new Label(Rect{place.x(), place.y(), kBubbleWidth, height});
    parent.addSubview(label);
    label->setNumberOfLines(0);
    label->setFont(font);
    label->setTextColor(Qt::black);
    QImage expected = parent.grab().toImage();
    label->setText(text);
    const QImage drawn = parent.grab().toImage();
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font.toQt());
        painter.setPen(Qt::black);
        const double top = place.y() + (height - font.boundingRect(text, {kBubbleWidth, Font::kUnlimited}).height) / 2;
        int row = 0;
        wholeTextLines(font, text, kBubbleWidth, [&](const QString& line, double) {
            painter.drawText(QPointF(place.x(), top + row++ * font.lineHeight() + font.baseline()), line);
        });
    }
    QCOMPARE(drawn, expected);
}

void TextLayoutTest::paragraphsReadInTheirOwnDirection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("narrowest"); // the label is drawn at every width from this one
    QTest::addColumn<int>("widest");
    // Hebrew and Arabic words ending in a full stop.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD.");
    const int bubble = int(kBubbleWidth);
    QTest::newRow("Hebrew") << hebrew << bubble << bubble;
    QTest::newRow("Arabic") << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645.")
                            << bubble << bubble;
    QTest::newRow("Hebrew after English") << QStringLiteral("Hello world.\n") + hebrew << bubble << bubble;
    QTest::newRow("English after Hebrew") << hebrew + QStringLiteral("\nHello world.") << bubble << bubble;
    QTest::newRow("Hebrew over lines") << hebrew.repeated(12) << bubble << bubble;
    QTest::newRow("Hebrew with emoji and English") << kRightToLeftWithEmoji.repeated(3) << bubble << bubble;
    QTest::newRow("Hebrew with emoji side by side")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \U0001F389\U0001F680 \u05E2\u05D5\u05DC\u05DD, 12 \u2728\U0001F389.")
        << bubble << bubble;
    // Wherever a line breaks, numbers, signs and words of the other direction at its ends read as
    // in the whole paragraph.
    QTest::newRow("Arabic with numbers and Latin words")
        << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0641\u064A "
                          "\u0639\u0627\u0645 2024 \u0645\u0639 Qt 6.4 \u0648 45.6% \u0645\u0646 "
                          "\u0627\u0644\u0646\u0627\u0633. ")
               .repeated(5)
        << 100 << bubble;
    QTest::newRow("English with Hebrew")
        << QStringLiteral("Notes: \u05E2\u05D5\u05D3 3.5 4.5 ok see you at 10:30, \u05E9\u05DC\u05D5\u05DD "
                          "\u05E2\u05D5\u05DC\u05DD 12, 34 (\u05D1\u05D3\u05D9\u05E7\u05D4) then 45% more. ")
               .repeated(4)
        << 100 << bubble;
    QTest::newRow("Hebrew with English")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, this is Qt 6.4 "
                          "\u05D1\u05D3\u05D9\u05E7\u05D4 12.5% \u05E9\u05DC (\u05D8\u05E7\u05E1\u05D8) and more. ")
               .repeated(4)
        << 100 << bubble;
    QTest::newRow("Arabic with emoji")
        << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \U0001F389 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                          "\U0001F600 \u0641\u064A \u0639\u0627\u0645 2024 \u2728 \u0645\u0639 \U0001F44D\U0001F3FD "
                          "\u0627\u0644\u0646\u0627\u0633. ")
               .repeated(5)
        << 100 << bubble;
}

// A paragraph reads as Qt lays the whole paragraph out by itself (and the text input shows it): a
// right-to-left one from the right, its full stop at the left end, its lines aligned on the right.
void TextLayoutTest::paragraphsReadInTheirOwnDirection()
{
    QFETCH(QString, text);
    QFETCH(int, narrowest);
    QFETCH(int, widest);
    const Font font = kBubbleFont;
    for (int width = narrowest; width <= widest; ++width) {
        Label label;
        label.setNumberOfLines(0);
        label.setFont(font);
        label.setTextColor(Qt::black);
        const double height = std::ceil(font.boundingRect(text, {double(width), Font::kUnlimited}).height);
        label.setFrame({0, 0, double(width), height});
        const QImage background = label.grab().toImage();
        label.setText(text);
        const QImage drawn = label.grab().toImage();
        // Each paragraph in a layout of its own, as Qt decides its direction; and the same lines read
        // left to right from the label's left.
        QImage expected = background;
        QImage leftToRight = background;
        {
            QPainter painter(&expected);
            QPainter ltr(&leftToRight);
            for (QPainter* p : {&painter, &ltr}) {
                p->setRenderHint(QPainter::TextAntialiasing);
                p->setFont(font.toQt());
                p->setPen(Qt::black);
            }
            ltr.setLayoutDirection(Qt::LeftToRight);
            const double top = (height - font.boundingRect(text, {double(width), Font::kUnlimited}).height) / 2;
            int row = 0;
            for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
                QTextLayout layout(paragraph, font.toQt());
                // A text edit turns a paragraph's leading alignment to the right when it reads right
                // to left.
                QTextOption option(paragraph.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
                option.setTextDirection(Qt::LayoutDirectionAuto);
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++row) {
                    line.setLineWidth(width);
                    const double baseline = top + row * font.lineHeight() + font.baseline();
                    ltr.drawText(QPointF(0, baseline), paragraph.mid(line.textStart(), line.textLength()));
                    // The line's glyphs as Qt places them in the paragraph, on the label's baseline.
                    for (QGlyphRun run : line.glyphRuns()) {
                        QList<QPointF> positions = run.positions();
                        for (QPointF& position : positions)
                            position.ry() -= line.ascent();
                        run.setPositions(positions);
                        painter.drawGlyphRun(QPointF(0, baseline), run);
                    }
                }
                layout.endLayout();
            }
        }
        const QStringList paragraphs = text.split(QLatin1Char('\n'));
        if (std::any_of(paragraphs.begin(), paragraphs.end(), [](const QString& p) { return p.isRightToLeft(); }))
            QVERIFY(expected != leftToRight);
        if (!sameWithinAPixel(drawn, expected)) {
            if (!qEnvironmentVariableIsEmpty("TALQO_SNAPSHOTS")) {
                const QString name = QStringLiteral("/rtl-%1-%2-%3.png").arg(QString::fromLatin1(QTest::currentDataTag())).arg(width);
                drawn.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("drawn")));
                expected.save(qEnvironmentVariable("TALQO_SNAPSHOTS") + name.arg(QStringLiteral("expected")));
            }
            QFAIL(qPrintable(QStringLiteral("differs from Qt's layout at width %1").arg(width)));
        }
    }
}

// A text of Arabic, Hebrew, numbers and Latin over many paragraphs has Qt's lines whichever
// thread measures it and whatever its caches hold: eight threads measure it among other texts
// while the main thread keeps its lines again and again.
void TextLayoutTest::sameLinesOnEveryThread()
{
    QString text;
    for (int i = 0; text.size() < 1800; ++i)
        text += QStringLiteral("\u0645\u0631\u062D\u0628\u0627 %1 \u05E9\u05DC\u05D5\u05DD, %2.5% ok \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                               "Qt 6.4 (\u05D1\u05D3\u05D9\u05E7\u05D4) and more words%3")
                    .arg(i * 37)
                    .arg(i)
                    .arg(i % 3 == 2 ? QStringLiteral("\n") : QStringLiteral(" "));
    const int expected = int(textoracle::qtBreaks(kBubbleFont, text, kBubbleWidth).lines.size());
    QString other = text;
    other.replace(QLatin1Char('5'), QLatin1Char('8'));
    std::atomic<bool> stop = false;
    std::atomic<int> mismatches = 0;
    std::atomic<int> measured = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 12 && !stop; ++round) {
                const QString& first = (round + t) % 2 ? text : other;
                (void)kBubbleFont.boundingRect(first.left(900 + 37 * t), {kBubbleWidth, Font::kUnlimited});
                const Rect r = kBubbleFont.boundingRect(text, {kBubbleWidth, Font::kUnlimited});
                mismatches += qRound(r.height / kBubbleFont.lineHeight()) != expected;
                ++measured;
            }
        });
    }
    for (int round = 0; measured < 96 && round < 2000; ++round) {
        Font::KeptLines kept;
        (void)kBubbleFont.boundingRect(text, {kBubbleWidth, Font::kUnlimited}, 0, kept);
        (void)kBubbleFont.boundingRect(other, {kBubbleWidth, Font::kUnlimited}, 0, kept);
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(mismatches.load(), 0);
    QCOMPARE(qRound(kBubbleFont.boundingRect(text, {kBubbleWidth, Font::kUnlimited}).height / kBubbleFont.lineHeight()),
             expected);
}

QTEST_MAIN(TextLayoutTest)
#include "tst_textlayout.moc"
