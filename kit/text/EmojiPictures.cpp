#include "kit/text/EmojiPictures.h"

#include "kit/text/EmojiClusters.h"
#include "kit/text/Font.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

namespace kit {

using StandInLine = EmojiPictures::StandInLine;

namespace {
constexpr int kPaintedClusters = 2048; // per thread; forgotten all at once when full
// Positions here are in 1/64 device pixels, the same unit as Cluster::advance.
constexpr int kSubpixel = 64;

struct PaintedCluster {
    QImage image; // null: the cluster covers nothing
    QPoint offset; // of the image from the pixel holding the pen's position
};

const PaintedCluster& paintedCluster(const QFont& font, const QString& fontKey, const QString& cluster,
                                     QPoint fraction, const QColor& color, QPainter::RenderHints hints)
{
    thread_local QHash<QString, PaintedCluster> painted;
    if (painted.size() >= kPaintedClusters)
        painted.clear();
    // The key holds every input that changes the painted pixels, so the same cluster at another
    // subpixel fraction, colour or hint set is painted afresh.
    const QString key = fontKey + QChar(0) + cluster + QChar(0) + QString::number(fraction.x()) + QChar(',')
                        + QString::number(fraction.y()) + QChar(0) + QString::number(color.rgba()) + QChar(0)
                        + QString::number(int(hints));
    const auto found = painted.constFind(key);
    if (found != painted.constEnd())
        return *found;
    const QFontMetricsF metrics(font);
    // The margin is one line height plus two pixels. With the baseline two margins down, ink
    // above, below and beyond the advance stays on the canvas. For example, a height of 17.3 gives
    // a margin of 20, a canvas 60 pixels high and a baseline at y 40.
    const int margin = int(std::ceil(metrics.height())) + 2;
    const int width = int(std::ceil(metrics.horizontalAdvance(cluster))) + 2 * margin;
    QImage canvas(width, 3 * margin, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHints(hints);
        p.setFont(font);
        p.setPen(color);
        // The pen sits at the fraction past a whole pixel, so the antialiasing phase matches where
        // the cluster lands in the line.
        p.drawText(QPointF(margin + double(fraction.x()) / kSubpixel, 2 * margin + double(fraction.y()) / kSubpixel),
                   cluster);
    }
    // This is the bounding box of every pixel with nonzero alpha; a cluster that inks nothing
    // leaves it empty and the cached image null.
    QRect covered;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(row[x]) != 0)
                covered |= QRect(x, y, 1, 1);
    }
    PaintedCluster result;
    if (!covered.isEmpty()) {
        result.image = canvas.copy(covered);
        // The offset is measured from the pen's whole pixel (margin, 2 * margin), so ink above the
        // baseline gives a negative y.
        result.offset = covered.topLeft() - QPoint(margin, 2 * margin);
    }
    return *painted.insert(key, result);
}

// Whether clusters may be drawn from their pictures: the painter moves whole device pixels.
bool paintsClusters(const QPainter& painter)
{
    // This allows only an identity or a translation at device pixel ratio 1; any scale or rotation
    // would need the images resampled.
    return painter.deviceTransform().type() <= QTransform::TxTranslate && painter.device()->devicePixelRatio() == 1;
}

// Draws each of `clusters` (start in `text`, length, pen position in device 1/64 units) from its
// picture, on a baseline at device `y` (1/64).
struct PlacedCluster {
    qsizetype start;
    qsizetype length;
    qint64 x;
};
void drawClusters(QPainter& painter, const QFont& font, const QString& fontKey, QStringView text,
                  const std::vector<PlacedCluster>& clusters, qint64 y, const QColor& color)
{
    painter.save();
    // Drawing in device coordinates lets each image land on whole device pixels.
    painter.resetTransform();
    // What the device still adds: a widget's place in the window it is painted into.
    const QPointF device = painter.deviceTransform().map(QPointF(0, 0));
    // This is floor division by 64, also for negative positions. For example, -1 gives pixel -1
    // and fraction 63, where plain division would give 0.
    const auto pixelOf = [](qint64 at) { return at >= 0 ? at / kSubpixel : -((-at + kSubpixel - 1) / kSubpixel); };
    const qint64 pixelY = pixelOf(y);
    for (const PlacedCluster& placed : clusters) {
        const qint64 pixelX = pixelOf(placed.x);
        const PaintedCluster& image =
            paintedCluster(font, fontKey, text.mid(placed.start, placed.length).toString(),
                           QPoint(int(placed.x - pixelX * kSubpixel), int(y - pixelY * kSubpixel)), color,
                           painter.renderHints());
        if (!image.image.isNull())
            painter.drawImage(QPointF(double(pixelX), double(pixelY)) - device + image.offset, image.image);
    }
    painter.restore();
}

} // namespace

bool EmojiPictures::drawEmojiLine(QPainter& painter, const QFont& font, const QString& fontKey,
                                  QStringView line, QPointF origin, const QColor& color) {
    // These cheap rejections run before any cluster is measured.
    if (line.isEmpty() || !EmojiClusters::mayBeEmoji(line.front()) || !paintsClusters(painter))
        return false;
    thread_local std::vector<PlacedCluster> clusters;
    clusters.clear();
    const QPointF device = painter.deviceTransform().map(origin);
    EmojiClusters::Walk walk(line);
    // Each cluster starts where the previous one's measured advance ends, so rounding happens
    // once, at the origin, and does not accumulate.
    qint64 x = qRound64(device.x() * kSubpixel);
    qsizetype start = 0;
    for (qsizetype end = walk.next(); end > 0; start = end, end = walk.next()) {
        const EmojiClusters::Cluster cluster =
            EmojiClusters::measure(font, fontKey, line.mid(start, end - start).toString());
        // One cluster that is not a colour emoji sends the whole line back to Qt, and nothing has
        // been drawn yet.
        if (!cluster.colourEmoji)
            return false;
        clusters.push_back({start, end - start, x});
        x += cluster.advance;
    }
    drawClusters(painter, font, fontKey, line, clusters, qRound64(device.y() * kSubpixel), color);
    return true;
}

std::unique_ptr<StandInLine> EmojiPictures::standInLine(const QPainter& painter, const QFont& font,
                                                        const QString& fontKey, QStringView piece,
                                                        Qt::Alignment alignment, double width,
                                                        const QString& carrier) {
    if (!paintsClusters(painter))
        return nullptr;
    std::optional<EmojiStandIns> standIns = EmojiStandIns::forPiece(font, fontKey, piece);
    if (!standIns)
        return nullptr;
    auto laid = std::make_unique<StandInLine>();
    laid->standIns = std::move(*standIns);
    laid->layout.setText(carrier.isEmpty() ? laid->standIns.text
                                           : laid->standIns.text + QChar(QChar::LineSeparator) + carrier);
    laid->layout.setFont(laid->standIns.font);
    // AlignAbsolute stops AlignLeft and AlignRight from being mirrored. With no wrapping, the
    // width only positions the text within it.
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    laid->layout.setTextOption(option);
    laid->layout.beginLayout();
    laid->line = laid->layout.createLine();
    laid->line.setLineWidth(width);
    laid->layout.endLayout();
    return laid;
}

void EmojiPictures::drawStandInLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView piece,
                     const StandInLine& laid, QPointF origin, const QColor& color)
{
    const QTextLine& line = laid.line;
    const double ascent = line.ascent();
    // Glyph run positions include the line's ascent in y, so taking it off puts the baseline at
    // origin's y.
    const auto drawText = [&](qsizetype from, qsizetype length) {
        if (length <= 0)
            return;
        for (QGlyphRun run : line.glyphRuns(int(from), int(length))) {
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions)
                position.ry() -= ascent;
            run.setPositions(positions);
            painter.drawGlyphRun(origin, run);
        }
    };
    const std::vector<EmojiStandIns::Place>& places = laid.standIns.places;
    qsizetype from = 0;
    for (const EmojiStandIns::Place& place : places) {
        drawText(from, place.at - from);
        from = place.at + place.standInLength;
    }
    drawText(from, laid.standIns.text.size() - from);
    thread_local std::vector<PlacedCluster> clusters;
    clusters.clear();
    const QPointF device = painter.deviceTransform().map(origin);
    const qint64 left = qRound64(device.x() * kSubpixel);
    for (const EmojiStandIns::Place& place : places) {
        const QList<QGlyphRun> runs = line.glyphRuns(int(place.at), int(place.standInLength));
        if (runs.isEmpty() || runs.first().positions().isEmpty())
            continue;
        const qint64 x = left + qRound64(runs.first().positions().first().x() * kSubpixel);
        clusters.push_back({laid.standIns.inPiece(place.at), place.length, x});
    }
    drawClusters(painter, font, fontKey, piece, clusters, qRound64(device.y() * kSubpixel), color);
}

} // namespace kit
