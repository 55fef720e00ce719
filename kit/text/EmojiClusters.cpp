#include "kit/text/EmojiClusters.h"

#include "kit/text/EmojiStandIns.h"
#include "kit/text/Font.h"

#include <QGlyphRun>
#include <QHash>
#include <QRawFont>

namespace kit {

namespace {
// Whether `face` draws colour bitmaps (the colour emoji face). Faces are told by what they hold,
// never by name: a glyph run of Qt's box engine (a script no face here draws) has no family.
bool drawsInColour(const QRawFont& face) { return face.isValid() && !face.fontTable("CBLC").isEmpty(); }
} // namespace

using Cluster = EmojiClusters::Cluster;

QTextLine EmojiClusters::aloneOnALine(QTextLayout& layout)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(Font::kUnlimited);
    layout.endLayout();
    return line;
}

// Whether drawn in the colour emoji face alone with no glyph reaching past its advance (so that the
// end of a line is its advance).
Cluster EmojiClusters::measure(const QFont& font, const QString& fontKey, const QString& cluster)
{
    // Several fonts take turns on one screen (a bubble's text, its notice, a title).
    constexpr int kClusterFonts = 8;
    thread_local QHash<QString, QHash<QString, Cluster>> byFont;
    if (byFont.size() >= kClusterFonts && !byFont.contains(fontKey))
        byFont.clear();
    QHash<QString, Cluster>& clusters = byFont[fontKey];
    if (clusters.size() >= kKnownClusters)
        clusters.clear();
    const auto found = clusters.constFind(cluster);
    if (found != clusters.constEnd())
        return *found;
    QTextLayout layout(cluster, font);
    layout.setCacheEnabled(true);
    const QTextLine line = aloneOnALine(layout);
    Cluster measured;
    measured.advance = qRound64(line.naturalTextWidth() * 64);
    // Qt may give the joiners and selectors inside a sequence to a text face, which draws nothing.
    measured.colourEmoji = line.textLength() == cluster.size();
    bool drawn = false;
    bool inside = line.textLength() == cluster.size();
    const double end = line.naturalTextWidth() + 1e-6;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        const bool emoji = drawsInColour(face);
        drawn = drawn || emoji;
        const QList<quint32> glyphs = run.glyphIndexes();
        measured.glyphs += glyphs.size();
        const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i) {
            const QRectF box = face.boundingRect(glyphs[i]);
            measured.colourEmoji = measured.colourEmoji && (emoji ? box.right() <= advances[i].x() + 1e-6 : box.isEmpty());
            if (!box.isEmpty() && i < positions.size())
                inside = inside && positions[i].x() + box.left() >= -1e-6 && positions[i].x() + box.right() <= end;
        }
    }
    measured.colourEmoji = measured.colourEmoji && drawn;
    measured.pictured = inside && drawn;
    if (measured.pictured)
        measured.standIn = EmojiStandIns::standInFor(cluster);
    return *clusters.insert(cluster, measured);
}

bool EmojiClusters::regionalIndicatorAt(QStringView text, qsizetype at)
{
    if (at < 0 || at + 1 >= text.size() || !text.at(at).isHighSurrogate())
        return false;
    const char32_t c = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

EmojiClusters::Walk::Walk(QStringView text)
    : text(text)
    , graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size())
{
}

qsizetype EmojiClusters::Walk::next()
{
    if (at >= text.size())
        return -1;
    qsizetype end = -1;
    if (regionalIndicatorAt(text, at) && regionalIndicatorAt(text, at + 2)) {
        end = at + 4;
        // with what extends the flag
        graphemes.setPosition(end);
        if (end < text.size() && !regionalIndicatorAt(text, end) && !graphemes.isAtBoundary())
            end = graphemes.toNextBoundary();
    } else {
        graphemes.setPosition(at);
        end = graphemes.toNextBoundary();
    }
    at = end > at ? end : text.size();
    return at;
}

bool EmojiClusters::pairedAsClusters(const QFont& font, const QString& fontKey, QStringView run)
{
    return measure(font, fontKey, run.toString()).glyphs * 4 == run.size();
}

} // namespace kit
