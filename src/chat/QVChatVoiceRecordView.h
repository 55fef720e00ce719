#pragma once
#include "kit/ui/View.h"

#include <functional>

namespace kit {
class Button;
class ImageView;
class TextView;
} // namespace kit
class QVChatVoiceRecordBtn;

// The hold-to-talk overlay over the whole window: a listening animation while the user holds the
// talk button, the recognised text in a bubble that grows with it, then cancel and send. It records
// and sends nothing itself: the host drives its views and hears the two buttons through the blocks.
class QVChatVoiceRecordView final : public kit::View {
    Q_OBJECT
public:
    explicit QVChatVoiceRecordView(const kit::Rect& frame, kit::View* parent = nullptr);

    kit::ImageView* chatVoiceView;
    QVChatVoiceRecordBtn* chatCancel;
    QVChatVoiceRecordBtn* chatSend;
    kit::ImageView* chatShowImageV;
    kit::ImageView* chatAnimateImageV1;
    kit::ImageView* chatAnimateImageV2;
    kit::Button* chatTextButton;
    kit::TextView* chatTextV;
    std::function<void()> chatCancelBlock;
    std::function<void()> chatSendBlock;

    void chatCancelClick();
    void chatSendClick();
    void resetLayout();

    // The bubble-fitting rule: the bubble takes the height its text needs (plus 32), no higher than
    // the room below the top bar, and sits 12 points above the edit hint.
    // Growing: while text is recognised; once the bubble is at its cap the text scrolls to its end.
    void fitBubbleGrowing();
    // Direct: after the buttons moved with the keyboard.
    void fitBubbleDirect();
    // Edit: after the user changed the text; an emptied text gets the bubble's first height.
    void fitBubbleAfterEdit();

private:
    [[nodiscard]] double bubbleCap() const;
    [[nodiscard]] double textHeightNeeded() const;
    void applyBubbleHeight(double height);
    void endReview(bool emptyText);
};
