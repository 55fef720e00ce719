#include "kit/text/BlankFont.h"
#include "kit/text/EmojiSpacerFace.h"
#include "kit/text/EmojiStandIns.h"
#include "kit/text/Font.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QtEndian>
#include <QtTest>
#include <future>
#include <numeric>
#include <thread>

using namespace kit;

namespace {

constexpr char32_t kFirst = 0x2FF0;

std::vector<BlankFont::Glyph> glyphsOf(const QList<int>& advances)
{
    std::vector<BlankFont::Glyph> glyphs;
    for (qsizetype i = 0; i < advances.size(); ++i)
        glyphs.push_back({kFirst + char32_t(i), quint16(advances[i])});
    return glyphs;
}

QString characterAt(qsizetype i)
{
    const char32_t c = kFirst + char32_t(i);
    return QString::fromUcs4(&c, 1);
}

quint32 sumOf(const QByteArray& data)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i + 4 <= data.size(); i += 4)
        sum += qFromBigEndian<quint32>(data.constData() + i);
    return sum;
}

// The characters the chat's spacer face is made of, among words, as a person's text might hold them.
const QString kTextWithSpacers =
    QStringLiteral("a \u2FF0\u2FF1\u2FF2\u2FF3 b \u4DC0\u4DC1\u4DC2\u4DC3 \u4E2D");

// How a text is drawn: the face of each glyph run, and its advance in 1/64.
struct Drawn {
    QStringList faces;
    qint64 advance = 0;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

Drawn drawnIn(const QFont& font)
{
    QTextLayout layout(kTextWithSpacers, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    Drawn drawn;
    for (const QGlyphRun& run : layout.glyphRuns())
        drawn.faces.append(run.rawFont().familyName());
    drawn.faces.sort(); // Qt gives the runs in no set order
    drawn.advance = qRound64(line.naturalTextWidth() * 64);
    return drawn;
}

QFont fontOf(const QString& family, QFont::Style style = QFont::StyleNormal)
{
    QFont font;
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setStyle(style);
    font.setPixelSize(14);
    return font;
}

// Fonts a person's text may be in; the last is used only once the face exists.
const QList<QPair<QString, QFont>> kFonts = {
    {QStringLiteral("DejaVu Sans"), fontOf(QStringLiteral("DejaVu Sans"))},
    {QStringLiteral("default font"), fontOf(QString())},
    {QStringLiteral("italic"), fontOf(QStringLiteral("Open Sans"), QFont::StyleItalic)},
    {QStringLiteral("CJK"), fontOf(QStringLiteral("Noto Sans CJK SC"))},
    {QStringLiteral("first used after the face exists"), fontOf(QStringLiteral("DejaVu Serif"))},
};
constexpr qsizetype kUsedBefore = 4; // the first four

} // namespace

class BlankFontTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void advancesAreExact_data();
    void advancesAreExact();
    void checksumsAddUp();
    void otherTextIsNotDrawnFromIt_data();
    void otherTextIsNotDrawnFromIt();
    void refusesWhatItCannotMake_data();
    void refusesWhatItCannotMake();

private:
    // Each font's text as drawn before the face existed, on this thread and on one that drew it
    // then and again once the face existed.
    QList<Drawn> before;
    QList<Drawn> beforeOnOldThread;
    QList<Drawn> afterOnOldThread;
    std::thread oldThread;
    QString spacerFamily;
};

// Text is drawn in each font before the face is made (here and on a thread of its own, whose font
// cache Qt does not clear when the face is added to the fonts on this one), then the face is made.
void BlankFontTest::initTestCase()
{
    for (qsizetype i = 0; i < kUsedBefore; ++i)
        before.append(drawnIn(kFonts[i].second));
    std::promise<void> drawnBefore;
    std::promise<void> added;
    std::future<void> faceAdded = added.get_future();
    oldThread = std::thread([&, faceAdded = std::move(faceAdded)]() mutable {
        for (qsizetype i = 0; i < kUsedBefore; ++i)
            beforeOnOldThread.append(drawnIn(kFonts[i].second));
        drawnBefore.set_value();
        faceAdded.wait();
        for (const auto& [name, font] : kFonts)
            afterOnOldThread.append(drawnIn(font));
    });
    drawnBefore.get_future().wait();
    // The face as a mixed line of the chat's bubbles makes it; named first, it draws its characters.
    const QFont bubble = Font::systemFont(14).toQt();
    const EmojiSpacerFace& face = EmojiSpacerFace::forFont(bubble, bubble.key());
    added.set_value();
    oldThread.join();
    QVERIFY(std::all_of(face.usable.begin(), face.usable.end(), [](bool usable) { return usable; }));
    // Lines in it break as in the text face: Qt takes the least bearing from a line's first face,
    // in its 1/64 pixel units.
    QCOMPARE(qRound(QFontMetricsF(face.font).minRightBearing() * 64), qRound(QFontMetricsF(bubble).minRightBearing() * 64));
    QString characters;
    for (int multiple = 1; multiple <= EmojiSpacerFace::kMultiples; ++multiple) {
        for (const QChar standIn : {EmojiStandIns::kIdeographStandIn, EmojiStandIns::kLetterStandIn})
            characters += face.characterFor(face.unit * multiple, standIn);
    }
    QCOMPARE(QSet<QChar>(kTextWithSpacers.begin(), kTextWithSpacers.end()) & QSet<QChar>(characters.begin(), characters.end()),
             QSet<QChar>(characters.begin(), characters.end()));
    for (const QString& family : face.font.families()) {
        if (!bubble.families().contains(family))
            spacerFamily = family;
    }
    QVERIFY(!spacerFamily.isEmpty());
}

void BlankFontTest::cleanupTestCase()
{
    if (oldThread.joinable())
        oldThread.join();
}

void BlankFontTest::advancesAreExact_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QList<int>>("advances"); // in 1/64 pixel
    QTest::newRow("bubble text") << 14 << QList<int>{952, 1904, 2856, 3808};
    QTest::newRow("title") << 17 << QList<int>{1088, 2176};
    QTest::newRow("small") << 10 << QList<int>{680, 1};
    QTest::newRow("large") << 40 << QList<int>{2720, 5440, 65535};
}

// At a pixel size of a 64th of its units per em, each character is as wide as its glyph's advance
// in 1/64 pixel, in Qt's layouts too, and draws nothing.
void BlankFontTest::advancesAreExact()
{
    QFETCH(int, pixelSize);
    QFETCH(QList<int>, advances);
    // Named as kit names its faces: here a family that sorts before the system's ("Blank ...")
    // changes which face Qt's fallback takes for a default font, whatever the family holds.
    const QString family = QStringLiteral("Kit Blank Test %1").arg(pixelSize);
    const QByteArray data = BlankFont::make(family, 64 * pixelSize, glyphsOf(advances));
    QVERIFY(!data.isEmpty());

    const QRawFont raw(data, pixelSize);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), family);
    QString all;
    for (qsizetype i = 0; i < advances.size(); ++i) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(characterAt(i));
        QCOMPARE(glyphs.size(), 1);
        QVERIFY(glyphs.front() != 0);
        QCOMPARE(raw.advancesForGlyphIndexes(glyphs).front().x() * 64, double(advances[i]));
        QVERIFY(raw.pathForGlyph(glyphs.front()).isEmpty());
        all += characterAt(i);
    }
    QVERIFY(!raw.supportsCharacter(kFirst + char32_t(advances.size())));

    const int id = QFontDatabase::addApplicationFontFromData(data);
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{family});
    QFont font;
    font.setFamilies({family, QStringLiteral("Open Sans")}); // named first, as it only draws then
    font.setPixelSize(pixelSize);
    QTextLayout layout(QStringLiteral("a") + all, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    const QList<QGlyphRun> runs = line.glyphRuns(1, int(all.size()));
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.front().rawFont().familyName(), family);
    QTextLayout letter(QStringLiteral("a"), font);
    letter.beginLayout();
    QTextLine letterLine = letter.createLine();
    letterLine.setLineWidth(1e9);
    letter.endLayout();
    const qint64 sum = std::accumulate(advances.begin(), advances.end(), qint64(0));
    QCOMPARE(qRound64((line.naturalTextWidth() - letterLine.naturalTextWidth()) * 64), sum);
}

// Every table's checksum is that of its bytes, and the whole font sums to the number its head
// promises.
void BlankFontTest::checksumsAddUp()
{
    const QByteArray data = BlankFont::make(QStringLiteral("Blank Sums"), 896, glyphsOf({952, 1904}));
    QVERIFY(data.size() % 4 == 0);
    QCOMPARE(sumOf(data), 0xB1B0AFBAu);
    const int tables = qFromBigEndian<quint16>(data.constData() + 4);
    QCOMPARE(tables, 10);
    for (int i = 0; i < tables; ++i) {
        const char* entry = data.constData() + 12 + 16 * i;
        const QByteArray tag(entry, 4);
        const quint32 offset = qFromBigEndian<quint32>(entry + 8);
        const quint32 length = qFromBigEndian<quint32>(entry + 12);
        QVERIFY(offset % 4 == 0 && offset + length <= quint32(data.size()));
        QByteArray bytes = data.mid(offset, (length + 3) & ~3u);
        if (tag == "head")
            bytes.replace(8, 4, QByteArray(4, '\0')); // its checksum is taken with no adjustment
        QCOMPARE(qFromBigEndian<quint32>(entry + 4), sumOf(bytes));
    }
}

void BlankFontTest::otherTextIsNotDrawnFromIt_data()
{
    QTest::addColumn<qsizetype>("font");
    for (qsizetype i = 0; i < kFonts.size(); ++i)
        QTest::newRow(qPrintable(kFonts[i].first)) << i;
}

// Added to the application's fonts, the face is used only where it is named first: text in other
// fonts that holds its characters draws them as before it existed, on this thread, on a thread that
// drew them before, and on a fresh one.
void BlankFontTest::otherTextIsNotDrawnFromIt()
{
    QFETCH(qsizetype, font);
    const QFont& f = kFonts[font].second;
    Drawn fresh;
    std::thread([&] { fresh = drawnIn(f); }).join();
    const Drawn here = drawnIn(f);
    const Drawn onOldThread = afterOnOldThread.value(font);
    for (const Drawn& drawn : {here, fresh, onOldThread})
        QVERIFY2(!drawn.faces.contains(spacerFamily), qPrintable(drawn.faces.join(u',')));
    if (font < kUsedBefore) {
        QCOMPARE(here, before[font]);
        QCOMPARE(fresh, before[font]);
        QCOMPARE(onOldThread, beforeOnOldThread[font]);
    } else {
        QCOMPARE(fresh, here);
        QCOMPARE(onOldThread, here);
    }
}

void BlankFontTest::refusesWhatItCannotMake_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("unitsPerEm");
    QTest::addColumn<QList<uint>>("characters");
    QTest::newRow("no glyph") << QStringLiteral("Blank") << 896 << QList<uint>{};
    QTest::newRow("no family") << QString() << 896 << QList<uint>{kFirst};
    QTest::newRow("too few units per em") << QStringLiteral("Blank") << 15 << QList<uint>{kFirst};
    QTest::newRow("too many units per em") << QStringLiteral("Blank") << 16385 << QList<uint>{kFirst};
    QTest::newRow("characters out of order") << QStringLiteral("Blank") << 896 << QList<uint>{kFirst + 1, kFirst};
    QTest::newRow("a character twice") << QStringLiteral("Blank") << 896 << QList<uint>{kFirst, kFirst};
    QTest::newRow("past the first plane") << QStringLiteral("Blank") << 896 << QList<uint>{kFirst, 0xFFFF};
    QTest::newRow("past Unicode") << QStringLiteral("Blank") << 896 << QList<uint>{kFirst, 0x110000};
}

void BlankFontTest::refusesWhatItCannotMake()
{
    QFETCH(QString, family);
    QFETCH(int, unitsPerEm);
    QFETCH(QList<uint>, characters);
    std::vector<BlankFont::Glyph> glyphs;
    for (const uint c : characters)
        glyphs.push_back({char32_t(c), 952});
    QVERIFY(BlankFont::make(family, unitsPerEm, glyphs).isEmpty());
}

QTEST_MAIN(BlankFontTest)
#include "tst_blankfont.moc"
