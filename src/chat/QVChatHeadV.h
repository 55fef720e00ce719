#pragma once
#include "kit/ui/View.h"

namespace kit {
class Button;
class ImageView;
} // namespace kit

// The chat table's header: the assistant's avatar and the greeting bubble beside it.
class QVChatHeadV final : public kit::View {
    Q_OBJECT
public:
    explicit QVChatHeadV(const kit::Rect& frame, kit::View* parent = nullptr);

    // Sizes the bubble for `text` (wrapped at W - 124), keeps it centred on the avatar and shows it.
    void setGreeting(const QString& text);

    kit::ImageView* aiImgV = nullptr;
    kit::Button* contentButton = nullptr;
};
