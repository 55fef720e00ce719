/*
 * Parses hexadecimal colour text into an opaque QColor. The fixed palette colours are parsed once
 * each, on first use.
 */
#include "services/QVColor.h"

QColor initWithColor(const QString& text)
{
    const QString r = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;

    // A scanner's read: skip leading white space, then hex digits up to the first other character.
    qsizetype i = 0;
    // Leading white space is skipped here but still counts in `r.size()`, which chooses the layout
    // below.
    while (i < r.size() && r.at(i).isSpace())
        ++i;
    quint64 v = 0;
    qsizetype digits = 0;
    for (; i < r.size(); ++i, ++digits) {
        const char16_t c = r.at(i).unicode();
        // Setting bit 0x20 folds ASCII 'A'–'F' onto 'a'–'f', so both cases parse alike.
        const char16_t lower = c | 0x20;
        const int d = (c >= u'0' && c <= u'9') ? c - u'0' : (lower >= u'a' && lower <= u'f') ? lower - u'a' + 10 : -1;
        if (d < 0)
            break;
        v = (v << 4) | static_cast<quint64>(d);
    }
    // Text with no leading hex digit gives opaque black.
    if (digits == 0)
        return QColor::fromRgbF(0, 0, 0, 1);

    quint64 red = 0, green = 0, blue = 0;
    double divisor = 255;
    // For example, "#FF8000" gives v = 0xFF8000 and length 6, so the channels are 255, 128 and 0,
    // which become 1.0, about 0.502 and 0. "F80" gives 15, 8 and 0 over 15. Any other length
    // leaves all channels at 0.
    switch (r.size()) {
    case 3: red = (v >> 8) & 0xF; green = (v >> 4) & 0xF; blue = v & 0xF; divisor = 15; break;
    case 4: red = (v >> 12) & 0xF; green = (v >> 8) & 0xF; blue = (v >> 4) & 0xF; divisor = 15; break;
    case 6: red = (v >> 16) & 0xFF; green = (v >> 8) & 0xFF; blue = v & 0xFF; break;
    case 8: red = (v >> 24) & 0xFF; green = (v >> 16) & 0xFF; blue = (v >> 8) & 0xFF; break;
    default: break;
    }
    return QColor::fromRgbF(float(red / divisor), float(green / divisor), float(blue / divisor), 1.0f);
}

const QColor& darkBackgroundColor()
{
    static const QColor colour = initWithColor(QStringLiteral("#1D2636"));
    return colour;
}

const QColor& paleTextColor()
{
    static const QColor colour = initWithColor(QStringLiteral("#FCECF1"));
    return colour;
}
