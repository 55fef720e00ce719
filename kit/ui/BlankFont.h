#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

namespace kit {

// A TrueType font of glyphs that draw nothing, each with an advance of its own, made in memory
// (for QFontDatabase::addApplicationFontFromData). Text measured with it takes each glyph's advance
// exactly: with `unitsPerEm` 64 times the pixel size, an advance of n units is n/64 pixel there.
//   BlankFont::make("Spacer", 64 * 14, {{0x1F000, 952}, {0x1F001, 1904}})
class BlankFont final {
public:
    struct Glyph {
        char32_t character = 0;
        quint16 advance = 0; // in font units
    };
    // Empty when the font cannot be made: no glyph, a units-per-em outside TrueType's 16..16384,
    // characters not strictly increasing or past U+10FFFF.
    [[nodiscard]] static QByteArray make(const QString& family, int unitsPerEm, const std::vector<Glyph>& glyphs);
};

} // namespace kit
