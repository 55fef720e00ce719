#pragma once
#include "kit/text/EmojiStandIns.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace kit {

// Painting a colour emoji decodes its picture again each time, as measuring does: a screen of
// emoji lines took tens of milliseconds. Colour emoji are drawn instead from each cluster's
// picture, painted once at the same fraction of a pixel (so the pixels are those of the whole line
// drawn by Qt) and cut to what it covers.
class EmojiPictures final {
public:
    // A line of text with colour emoji among other text, laid out by Qt with stand-ins (see EmojiStandIns).
    struct StandInLine {
        EmojiStandIns standIns;
        QTextLayout layout;
        QTextLine line;
    };

    // Draws `line` at `origin` (its baseline) from painted clusters when it is a line of colour emoji
    // and the painter moves whole device pixels; false (nothing drawn) otherwise.
    static bool drawEmojiLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView line,
                              QPointF origin, const QColor& color);
    // `piece` laid out on one line, left to right, aligned in `width` (Qt::AlignLeft, AlignHCenter or
    // AlignRight); none when it has no colour emoji
    // that takes a stand-in, or the painter cannot draw their pictures. `carrier`, when not empty, is
    // laid out on a line after it and not drawn (ParagraphPath::scriptCarrier).
    [[nodiscard]] static std::unique_ptr<StandInLine> standInLine(const QPainter& painter, const QFont& font,
                                                                  const QString& fontKey, QStringView piece,
                                                                  Qt::Alignment alignment, double width,
                                                                  const QString& carrier = QString());
    // Draws a stand-in line with its box's left end at `origin`'s x and its baseline at `origin`'s y: the
    // text between the stand-ins as Qt places it, each colour emoji from its picture at its stand-in's place.
    static void drawStandInLine(QPainter& painter, const QFont& font, const QString& fontKey, QStringView piece,
                                const StandInLine& laid, QPointF origin, const QColor& color);
};

} // namespace kit
