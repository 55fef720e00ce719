#pragma once
#include "chat/QVBubbleFrameModel.h"

// The geometry of one chat row (the AI chat and the toolbox chat): a bubble row with nothing
// under an answer.
class QVChatFrameModel final : public QVBubbleFrameModel {
public:
    QVChatFrameModel()
        : QVBubbleFrameModel(0)
    {
    }
};
