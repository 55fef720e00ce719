#include "kit/ui/BlankFont.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QtEndian>
#include <QtTest>
#include <numeric>

using namespace kit;

namespace {

constexpr char32_t kFirst = 0x1F000;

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

} // namespace

class BlankFontTest final : public QObject {
    Q_OBJECT

private slots:
    void advancesAreExact_data();
    void advancesAreExact();
    void checksumsAddUp();
    void otherTextIsNotDrawnFromIt();
    void refusesWhatItCannotMake_data();
    void refusesWhatItCannotMake();
};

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
    const QString family = QStringLiteral("Blank Test %1").arg(pixelSize);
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
    font.setFamilies({QStringLiteral("Open Sans"), family});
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

// Added to the application's fonts, the face is used only where it is named: text that holds its
// characters in other faces does not take them from it.
void BlankFontTest::otherTextIsNotDrawnFromIt()
{
    const QString family = QStringLiteral("Blank Unnamed");
    QVERIFY(QFontDatabase::addApplicationFontFromData(BlankFont::make(family, 896, glyphsOf({952}))) >= 0);
    for (const QStringList& families : {QStringList{QStringLiteral("Open Sans")},
                                        QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")}}) {
        QFont font;
        font.setFamilies(families);
        font.setPixelSize(14);
        QTextLayout layout(QStringLiteral("a ") + characterAt(0) + QStringLiteral(" \u4E2D"), font);
        layout.beginLayout();
        layout.createLine().setLineWidth(1e9);
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            QVERIFY2(run.rawFont().familyName() != family, qPrintable(families.join(u',')));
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
