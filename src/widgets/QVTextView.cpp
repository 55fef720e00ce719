/*
 * Draws a hint in an empty text view. The view observes its own text-change notification from
 * construction until destruction. Each change reapplies the text colour and schedules a redraw.
 * drawRect paints the hint only while the text is empty and a hint is set.
 */
#include "widgets/QVTextView.h"

#include "kit/core/NotificationCenter.h"

#include <QPainter>

QVTextView::QVTextView(kit::View* parent)
    : kit::TextView(parent)
{
    kit::NotificationCenter::defaultCenter().addObserver(this, textDidChangeNotification, this,
                                                         [this](const kit::Notification&) { textchange(); });
}

QVTextView::QVTextView(const kit::Rect& frame, kit::View* parent)
    : QVTextView(parent)
{
    setFrame(frame);
}

QVTextView::~QVTextView() { kit::NotificationCenter::defaultCenter().removeObserver(this); }

void QVTextView::textchange()
{
    // No colour given means the platform's default text colour.
    setTextColor(textColorValue.isValid() ? textColorValue : QColor(Qt::black));
    update();
}

void QVTextView::drawRect(QPainter& painter, const kit::Rect& rect)
{
    if (!text().isEmpty() || placeholderText.isEmpty())
        return;
    // The hint sits 12 points in from the left and 10 points down from the top of the area.
    const kit::Rect area{rect.x + 12, rect.y + 10, rect.width - 10, rect.height - 16};
    font().drawText(painter, placeholderText, area, Qt::AlignLeft | Qt::AlignTop, 0, placeholderColorValue);
}
