#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

namespace kit {

// A TrueType font of glyphs that draw nothing, each with an advance of its own, made in memory
// (for QFontDatabase::addApplicationFontFromData). Text measured with it takes each glyph's advance
// exactly: with `unitsPerEm` 64 times the pixel size, an advance of n units is n/64 pixel there.
// Qt never takes it as a fallback for other text: its characters are where Qt reads them and
// fontconfig does not, so only a font that names it first draws from it.
//   BlankFont::make("Spacer", 64 * 14, {{0x2FF0, 952}, {0x2FF1, 1904}})
class BlankFont final {
public:
    struct Glyph {
        char32_t character = 0;
        quint16 advance = 0; // in font units
    };
    // The least side bearings the font declares (in font units), which its glyphs need not have. Qt
    // lays a line out with those of the first face of its font: a face that comes first declares
    // those of the face it comes before, so that lines break as they would without it.
    struct Bearings {
        qint16 leastLeft = 0;
        qint16 leastRight = 0;
    };
    // Empty when the font cannot be made: no glyph, a units-per-em outside TrueType's 16..16384,
    // characters not strictly increasing or past the first plane (U+FFFE).
    [[nodiscard]] static QByteArray make(const QString& family, int unitsPerEm, const std::vector<Glyph>& glyphs,
                                         Bearings bearings);
    [[nodiscard]] static QByteArray make(const QString& family, int unitsPerEm, const std::vector<Glyph>& glyphs)
    {
        return make(family, unitsPerEm, glyphs, Bearings{});
    }
};

} // namespace kit
