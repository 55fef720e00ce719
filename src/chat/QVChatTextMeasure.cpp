/*
 * Measures wrapped text with Qt's font metrics inside maxWidth and an effectively unlimited
 * height, using the default font with pointSize truncated to whole pixels.
 */
#include "chat/QVChatTextMeasure.h"

#include <QFont>
#include <QFontMetricsF>
#include <limits>

kit::Size QVChatTextMeasure::boundingSize(const QString& text, double maxWidth, double pointSize)
{
    QFont font;
    font.setPixelSize(int(pointSize));
    const QFontMetricsF metrics(font);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, maxWidth, std::numeric_limits<int>::max()),
                                            Qt::TextWordWrap, text);
    return {box.width(), box.height()};
}
