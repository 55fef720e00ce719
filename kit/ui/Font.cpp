#include "kit/ui/Font.h"

#include "kit/core/Locale.h"
#include "kit/ui/FontWarmUp.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kit {

namespace {
// The phone's system font: ascender 0.95 and descender 0.24 of the size. The baseline sits at
// four fifths of the line, where a text document places it for a fixed line height; CJK glyphs
// (0.88 above the baseline, 0.12 below) and Latin descenders stay inside the line.
constexpr double kLineHeightFactor = 1.2;
constexpr double kBaselineShare = 0.8;

struct LaidLine {
    qsizetype start = 0;
    qsizetype length = 0;
    double width = 0;
    double height = 0;
    double ascent = 0;
};

struct LaidText {
    std::vector<LaidLine> lines;
    bool cut = false;
    double width = 0;
    double height = 0;
};

QString normalised(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

// Lines of `text` from `from` on, broken at `width` (no height or line limit).
void breakLines(const QFont& font, const QString& text, qsizetype from, double width, double h, double ascent,
                std::vector<LaidLine>& lines)
{
    QTextLayout layout(text.mid(from), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(0.0, width));
        lines.push_back({from + line.textStart(), line.textLength(), line.naturalTextWidth(), h, ascent});
    }
    layout.endLayout();
}

// The last texts broken on this thread, by font and width. A text that grows at its end (a
// streamed answer) keeps the lines before its last two and breaks only the rest again, so its
// cost follows the added text, not the whole; the same text again costs nothing.
struct BrokenText {
    QString fontKey;
    double width = 0;
    QString text;
    std::vector<LaidLine> lines;
};
constexpr std::size_t kBrokenTexts = 6;
constexpr qsizetype kShortText = 256;

const std::vector<LaidLine>& brokenLines(const Font& kitFont, const QString& text, double width)
{
    thread_local std::vector<BrokenText> cache;
    const QFont font = kitFont.toQt();
    const QString key = font.key();
    const double h = kitFont.lineHeight();
    const double ascent = kitFont.baseline();
    BrokenText* grown = nullptr;
    for (BrokenText& entry : cache) {
        if (entry.fontKey != key)
            continue;
        // Broken at a larger width with every line fitting this one: the same breaks.
        if (entry.width > width && entry.text == text
            && std::all_of(entry.lines.begin(), entry.lines.end(), [width](const LaidLine& l) { return l.width <= width; }))
            return entry.lines;
        if (entry.width != width)
            continue;
        if (entry.text == text)
            return entry.lines;
        if (text.size() > kShortText && entry.lines.size() > 2 && text.startsWith(entry.text))
            grown = &entry;
    }
    if (grown) {
        grown->lines.resize(grown->lines.size() - 2);
        const qsizetype from = grown->lines.back().start + grown->lines.back().length;
        breakLines(font, text, from, width, h, ascent, grown->lines);
        grown->text = text;
        return grown->lines;
    }
    if (cache.size() >= kBrokenTexts)
        cache.erase(cache.begin());
    cache.push_back({key, width, text, {}});
    breakLines(font, text, 0, width, h, ascent, cache.back().lines);
    return cache.back().lines;
}

// One layout pass shared by measuring and painting, so both agree on every line break.
LaidText layOut(const Font& kitFont, const QString& text, Size limit, int maxLines)
{
    LaidText result;
    if (text.isEmpty())
        return result;
    const double h = kitFont.lineHeight();
    for (const LaidLine& line : brokenLines(kitFont, text, std::max(0.0, limit.width))) {
        const bool full = maxLines > 0 && int(result.lines.size()) >= maxLines;
        if (full || (!result.lines.empty() && result.height + h > limit.height + 0.001)) {
            result.cut = true;
            break;
        }
        result.lines.push_back(line);
        result.width = std::max(result.width, line.width);
        result.height += h;
    }
    return result;
}
} // namespace

QStringList Font::familiesFor(const QString& language)
{
    const bool cjkFirst = language.startsWith(QLatin1String("zh")) || language.startsWith(QLatin1String("ja")) ||
                          language.startsWith(QLatin1String("ko"));
    const QString cjk = QStringLiteral("Noto Sans CJK SC");
    const QString latin = QStringLiteral("Open Sans");
    // Emoji last: the colour font also has digits and "#", which the text fonts draw.
    return {cjkFirst ? cjk : latin, cjkFirst ? latin : cjk, QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Color Emoji")};
}

const QStringList& Font::families()
{
    static const QStringList list = familiesFor(Locale::preferredLanguages().value(0));
    return list;
}

Font Font::systemFont(double size, Weight weight)
{
    Font font;
    font.size = size;
    font.fontWeight = weight;
    return font;
}

QFont Font::toQt() const
{
    FontWarmUp::beforeFirstFont();
    QFont font;
    font.setFamilies(families());
    // One point is one pixel of the phone-sized window.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    switch (fontWeight) {
    case Weight::Regular: font.setWeight(QFont::Normal); break;
    case Weight::Medium: font.setWeight(QFont::Medium); break;
    case Weight::Semibold: font.setWeight(QFont::DemiBold); break;
    case Weight::Bold: font.setWeight(QFont::Bold); break;
    }
    return font;
}

double Font::lineHeight() const { return std::max(1.0, double(std::lround(size))) * kLineHeightFactor; }

double Font::baseline() const { return lineHeight() * kBaselineShare; }

Rect Font::boundingRect(const QString& text, Size limit, int maxLines) const
{
    const LaidText laid = layOut(*this, normalised(text), limit, maxLines);
    return {0, 0, laid.width, laid.height};
}

void Font::drawText(QPainter& painter, const QString& text, const Rect& area, Qt::Alignment alignment,
                    int maxLines, const QColor& color) const
{
    const QFont font = toQt();
    const QString s = normalised(text);
    const LaidText laid = layOut(*this, s, area.size(), maxLines);
    if (laid.lines.empty())
        return;
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    double y = (alignment & Qt::AlignTop) ? area.y : area.y + (area.height - laid.height) / 2;
    for (size_t i = 0; i < laid.lines.size(); ++i) {
        const LaidLine& line = laid.lines[i];
        QString shown = s.mid(line.start, line.length);
        if (laid.cut && i + 1 == laid.lines.size())
            shown = metrics.elidedText(s.mid(line.start).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                       Qt::ElideRight, area.width);
        while (shown.endsWith(QChar::LineSeparator))
            shown.chop(1);
        const double w = std::min(metrics.horizontalAdvance(shown), area.width);
        double x = area.x;
        if (alignment & Qt::AlignHCenter)
            x += (area.width - w) / 2;
        else if (alignment & Qt::AlignRight)
            x += area.width - w;
        painter.drawText(QPointF(x, y + line.ascent), shown);
        y += line.height;
    }
    painter.restore();
}

} // namespace kit
