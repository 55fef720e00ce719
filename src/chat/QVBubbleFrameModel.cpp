/*
 * Computes a bubble row's geometry from its record's kind, its stop flag and the measured text,
 * with no view involved. The worker's pre-breaking and the layout wrap at the same width and font,
 * so the lines broken ahead are the ones the layout takes.
 */
#include "chat/QVBubbleFrameModel.h"

#include "model/QVChatModel.h"
#include "services/QVLayout.h"

#include "kit/text/Font.h"

#include <algorithm>

namespace {
// The width a bubble's text is wrapped at.
double textWidth() { return kScreenWidth() - 2 * QVBubbleFrameModel::kAvatarHW - 5 * QVBubbleFrameModel::kSpaceMargin - 60; }
} // namespace

void QVBubbleFrameModel::breakAhead(const QString& content)
{
    // With kAvatarHW 0 and kSpaceMargin 10 the wrap width is W − 110: 280 on a 390-wide screen.
    kit::Font::systemFont(kTextSize).breakAhead(content, textWidth());
}

void QVBubbleFrameModel::setChatModel(std::shared_ptr<QVChatModel> record)
{
    if (!record)
        return;
    const QString text = record->content;
    setChatModel(std::move(record), text);
}

void QVBubbleFrameModel::setChatModel(std::shared_ptr<QVChatModel> record, const QString& shown)
{
    if (!record)
        return;
    model = std::move(record);
    measuredText = shown;
    layoutFrames();
}

void QVBubbleFrameModel::layoutFrames()
{
    const double W = kScreenWidth();
    const double a = kAvatarHW;
    const double m = kSpaceMargin;
    const kit::Size text =
        kit::Font::systemFont(kTextSize).boundingRect(measuredText, {textWidth(), kMaxShownTextHeight}, 0, textLines).size();

    // A 34-high text gives h 54; if the answer is stopped, the notice sits at y 58 and h grows to
    // 86.
    double h = text.height + 20;
    if (model->stop) {
        stop = {21, h + 4, 120, 18};
        h += 32;
    } else {
        stop = {};
    }
    // A stopped answer's bubble holds its notice however short the answer.
    const double w = model->stop ? std::max(text.width + 20, stop.maxX()) : text.width + 20;
    // Questions (type 0) sit at the right edge: W 390 and w 100 give x 270.
    const double x = model->type == 0 ? W - 2 * m - a - w : 2 * m + a;
    content = {x, m, w, h};
    copy = model->type == 1 ? kit::Point{content.maxX() + 8, content.maxY() - 28}
                            : kit::Point{x - 28, content.maxY() - 28};
    avatar = model->type == 1 ? kit::Rect{m, m, a, a} : kit::Rect{W - a - m, m, a, a};
    rowHeight = model->type == 1 ? content.maxY() + m + answerFooter : content.maxY() + m;
}
