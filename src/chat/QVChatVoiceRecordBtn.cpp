/*
 * Builds the button's two subviews: a 52-by-52 picture at the top and, 6 points below it, an
 * 18-point-high caption in white medium 13-point type.
 */
#include "chat/QVChatVoiceRecordBtn.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

QVChatVoiceRecordBtn::QVChatVoiceRecordBtn(const kit::Rect& frame, kit::View* parent)
    : kit::Button(frame, parent),
      imageVView(new kit::ImageView(kit::Rect{0, 0, 52, 52})),
      textLabelView(new kit::Label(kit::Rect{0, 52 + 6, 52, 18}))
{
    textLabelView->setTextColor(Qt::white);
    textLabelView->setFont(kit::Font::systemFont(13, kit::Font::Weight::Medium));
    addSubview(imageVView);
    addSubview(textLabelView);
}
