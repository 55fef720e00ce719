#pragma once
#include "kit/ui/Button.h"

namespace kit {
class ImageView;
class Label;
} // namespace kit

// The voice overlay's cancel and send buttons: a 52-point picture over a caption.
class QVChatVoiceRecordBtn final : public kit::Button {
    Q_OBJECT
public:
    explicit QVChatVoiceRecordBtn(const kit::Rect& frame = {}, kit::View* parent = nullptr);

    [[nodiscard]] kit::ImageView* imageV() const { return imageVView; }
    [[nodiscard]] kit::Label* textLabel() const { return textLabelView; }

private:
    kit::ImageView* imageVView;
    kit::Label* textLabelView;
};
