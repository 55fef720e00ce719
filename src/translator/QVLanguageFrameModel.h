#pragma once
#include "chat/QVBubbleFrameModel.h"

// The geometry of one translator row: a bubble row whose answer keeps room for the 30-point
// read-aloud button 6 points under its bubble.
class QVLanguageFrameModel final : public QVBubbleFrameModel {
public:
    QVLanguageFrameModel()
        : QVBubbleFrameModel(36)
    {
    }

    // Under the bubble's left edge.
    [[nodiscard]] kit::Point voicePoint() const { return {contentRect().x, contentRect().maxY() + 6}; }
};
