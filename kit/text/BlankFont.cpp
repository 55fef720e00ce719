#include "kit/text/BlankFont.h"

#include <QtEndian>
#include <algorithm>
#include <map>
#include <utility>

namespace kit {

namespace {

// A table's bytes, written big-endian as sfnt wants them.
class Table {
public:
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v >> 8));
        u8(quint8(v));
    }
    void u32(quint32 v)
    {
        u16(quint16(v >> 16));
        u16(quint16(v));
    }
    void zeros(int count) { bytes.append(count, '\0'); }
    void setU32(qsizetype at, quint32 v) { qToBigEndian(v, bytes.data() + at); }
    QByteArray bytes;
};

quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        quint32 word = 0;
        for (qsizetype j = 0; j < 4; ++j)
            word = (word << 8) | (i + j < data.size() ? quint8(data[i + j]) : 0);
        sum += word;
    }
    return sum;
}

constexpr quint32 kHeadMagic = 0x5F0F3CF5;
constexpr quint32 kChecksumTarget = 0xB1B0AFBA;
constexpr qsizetype kHeadAdjustmentAt = 8;

Table head(int unitsPerEm)
{
    Table t;
    t.u32(0x00010000); // version
    t.u32(0x00010000); // revision
    t.u32(0);          // checksum adjustment, set once the whole font is known
    t.u32(kHeadMagic);
    t.u16(0x000B);     // baseline and left side bearing at 0, integer scaling
    t.u16(quint16(unitsPerEm));
    t.zeros(16);       // created, modified
    t.zeros(8);        // bounding box: nothing is drawn
    t.u16(0);          // style
    t.u16(8);          // smallest readable size
    t.u16(2);          // direction hint
    t.u16(0);          // short offsets in loca
    t.u16(0);          // glyph data format
    return t;
}

// Ascent and descent within those of the text faces beside it, so a line never grows for it.
constexpr double kAscent = 0.8;
constexpr double kDescent = 0.2;

Table hhea(int unitsPerEm, quint16 widest, quint16 metrics, BlankFont::Bearings bearings)
{
    Table t;
    t.u32(0x00010000);
    t.u16(quint16(qRound(unitsPerEm * kAscent)));
    t.u16(quint16(-qRound(unitsPerEm * kDescent)));
    t.u16(0); // line gap
    t.u16(widest);
    t.u16(quint16(bearings.leastLeft));
    t.u16(quint16(bearings.leastRight));
    t.zeros(2); // extent: nothing is drawn
    t.u16(1);   // caret slope rise
    t.zeros(4); // caret slope run, caret offset
    t.zeros(8); // reserved
    t.u16(0);   // metric data format
    t.u16(metrics);
    return t;
}

Table maxp(quint16 glyphs)
{
    Table t;
    t.u32(0x00010000);
    t.u16(glyphs);
    t.zeros(8); // points and contours, plain and composite
    t.u16(2);   // zones
    t.zeros(16);
    return t;
}

Table os2(int unitsPerEm, char32_t first, char32_t last)
{
    const auto ascent = quint16(qRound(unitsPerEm * kAscent));
    const auto descent = quint16(qRound(unitsPerEm * kDescent));
    Table t;
    t.u16(4);   // version
    t.u16(0);   // average width
    t.u16(400); // weight: regular
    t.u16(5);   // width: normal
    t.u16(0);   // embedding: installable
    t.zeros(20); // sub- and superscript sizes and offsets, strikeout
    t.u16(0);    // family class
    t.zeros(10); // panose
    t.zeros(16); // unicode ranges
    t.bytes.append("NONE", 4);
    t.u16(0x0040); // regular
    t.u16(quint16(std::min<char32_t>(first, 0xFFFF)));
    t.u16(quint16(std::min<char32_t>(last, 0xFFFF)));
    t.u16(ascent);
    t.u16(quint16(-qint16(descent)));
    t.u16(0); // line gap
    t.u16(ascent);
    t.u16(descent);
    t.zeros(8); // code page ranges
    t.zeros(4); // x height, cap height
    t.zeros(4); // default and break characters
    t.u16(1);   // context
    return t;
}

Table hmtx(const std::vector<BlankFont::Glyph>& glyphs)
{
    Table t;
    t.u16(0); // .notdef
    t.u16(0);
    for (const BlankFont::Glyph& g : glyphs) {
        t.u16(g.advance);
        t.u16(0);
    }
    return t;
}

// The largest power of two not above `count`, and its exponent: the binary search fields of the
// table directory and of a format 4 subtable.
std::pair<quint16, quint16> largestPowerOfTwoIn(quint16 count)
{
    quint16 power = 1;
    quint16 log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    return {power, log2};
}

// Two subtables: an empty one for the full repertoire (Unicode 4, format 12), and the characters
// in one for the first plane (Windows 1, format 4). FreeType, and fontconfig through it, prefer a
// full-repertoire subtable and so see no character; Qt reads the last Unicode subtable, this one.
// Qt takes a face as a fallback for a character only when fontconfig lists that character for
// it, so this face is never one: it draws only where it is named first.
Table cmap(const std::vector<BlankFont::Glyph>& glyphs)
{
    // Runs of consecutive characters (whose glyphs are consecutive too), then the closing one.
    struct Segment {
        quint16 start;
        quint16 end;
        quint16 firstGlyph;
    };
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const auto c = quint16(glyphs[i].character);
        if (!segments.empty() && segments.back().end + 1 == c)
            segments.back().end = c;
        else
            segments.push_back({c, c, quint16(i + 1)});
    }
    segments.push_back({0xFFFF, 0xFFFF, 0});
    const auto count = quint16(segments.size());
    const auto [power, log2] = largestPowerOfTwoIn(count);
    Table t;
    t.u16(0); // version
    t.u16(2); // subtables
    constexpr quint32 kFull = 4 + 2 * 8;
    constexpr quint32 kFullLength = 16;
    t.u16(0);
    t.u16(4); // Unicode, full repertoire
    t.u32(kFull);
    t.u16(3);
    t.u16(1); // Windows, first plane
    t.u32(kFull + kFullLength);
    t.u16(12);
    t.u16(0);
    t.u32(kFullLength);
    t.u32(0); // language
    t.u32(0); // no group
    t.u16(4);
    t.u16(quint16(16 + 8 * count));
    t.u16(0); // language
    t.u16(quint16(2 * count));
    t.u16(quint16(2 * power));
    t.u16(log2);
    t.u16(quint16(2 * count - 2 * power));
    for (const Segment& s : segments)
        t.u16(s.end);
    t.u16(0); // padding
    for (const Segment& s : segments)
        t.u16(s.start);
    for (const Segment& s : segments)
        t.u16(s.start == 0xFFFF ? 1 : quint16(s.firstGlyph - s.start)); // modulo 65536
    for (std::size_t i = 0; i < segments.size(); ++i)
        t.u16(0); // no range offset
    return t;
}

Table post()
{
    Table t;
    t.u32(0x00030000); // no glyph names
    t.zeros(28);
    return t;
}

Table name(const QString& family)
{
    const std::map<quint16, QString> names = {
        {1, family}, {2, QStringLiteral("Regular")}, {3, family}, {4, family},
        {6, QString(family).remove(QLatin1Char(' '))}};
    Table t;
    t.u16(0);
    t.u16(quint16(names.size()));
    t.u16(quint16(6 + 12 * names.size()));
    Table strings;
    for (const auto& [id, text] : names) {
        t.u16(3);
        t.u16(1);      // Windows, Unicode BMP
        t.u16(0x0409); // English
        t.u16(id);
        t.u16(quint16(text.size() * 2));
        t.u16(quint16(strings.bytes.size()));
        for (QChar c : text)
            strings.u16(c.unicode());
    }
    t.bytes += strings.bytes;
    return t;
}

} // namespace

QByteArray BlankFont::make(const QString& family, int unitsPerEm, const std::vector<Glyph>& glyphs, Bearings bearings)
{
    constexpr int kLeastUnits = 16;
    constexpr int kMostUnits = 16384;
    constexpr std::size_t kMostGlyphs = 8000; // each may take a segment of 8 bytes, in a 16-bit length
    constexpr int kLongestName = 0x7FFF / 2;
    if (glyphs.empty() || glyphs.size() > kMostGlyphs || unitsPerEm < kLeastUnits || unitsPerEm > kMostUnits
        || family.isEmpty() || family.size() > kLongestName || glyphs.back().character >= 0xFFFF)
        return {};
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        if (glyphs[i].character <= glyphs[i - 1].character)
            return {};
    }
    const auto count = quint16(glyphs.size() + 1);
    quint16 widest = 0;
    for (const Glyph& g : glyphs)
        widest = std::max(widest, g.advance);
    Table loca;
    for (int i = 0; i <= count; ++i)
        loca.u16(0); // every glyph empty
    Table glyf;
    glyf.zeros(4); // a table with nothing in it is taken for a missing one
    // Tables in the order of their tags, as the directory must list them.
    const std::map<QByteArray, QByteArray> tables = {
        {"OS/2", os2(unitsPerEm, glyphs.front().character, glyphs.back().character).bytes},
        {"cmap", cmap(glyphs).bytes},
        {"glyf", glyf.bytes},
        {"head", head(unitsPerEm).bytes},
        {"hhea", hhea(unitsPerEm, widest, count, bearings).bytes},
        {"hmtx", hmtx(glyphs).bytes},
        {"loca", loca.bytes},
        {"maxp", maxp(count).bytes},
        {"name", name(family).bytes},
        {"post", post().bytes},
    };
    const auto tableCount = quint16(tables.size());
    const auto [power, log2] = largestPowerOfTwoIn(tableCount);
    Table font;
    font.u32(0x00010000);
    font.u16(tableCount);
    font.u16(quint16(power * 16));
    font.u16(log2);
    font.u16(quint16((tableCount - power) * 16));
    quint32 offset = 12 + 16 * tableCount;
    qsizetype headAt = 0;
    for (const auto& [tag, bytes] : tables) {
        font.bytes.append(tag);
        font.u32(checksum(bytes));
        font.u32(offset);
        font.u32(quint32(bytes.size()));
        if (tag == "head")
            headAt = offset;
        offset += quint32((bytes.size() + 3) & ~3);
    }
    for (const auto& [tag, bytes] : tables) {
        font.bytes += bytes;
        font.zeros(int((4 - bytes.size() % 4) % 4));
    }
    font.setU32(headAt + kHeadAdjustmentAt, kChecksumTarget - checksum(font.bytes));
    return font.bytes;
}

} // namespace kit
