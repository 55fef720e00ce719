/*
 * Builds the header's avatar and an inert greeting bubble once; setGreeting later sizes the bubble
 * to its text.
 */
#include "chat/QVChatHeadV.h"

#include "services/QVLayout.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

QVChatHeadV::QVChatHeadV(const kit::Rect& frame, kit::View* parent)
    : kit::View(frame, parent)
{
    aiImgV = new kit::ImageView(kit::Rect{20, 20, 54, 54}, this);
    aiImgV->setImage(kit::Image::named(QStringLiteral("jiqir")));

    contentButton = new kit::Button(this);
    contentButton->setBackgroundImage(kit::Image::named(QStringLiteral("you")));
    contentButton->setTitleColor(Qt::white);
    contentButton->setTitleFont(kit::Font::systemFont(14));
    contentButton->titleLabel()->setNumberOfLines(0);
    contentButton->setContentEdgeInsets({10, 10, 10, 10});
    contentButton->setAdjustsImageWhenHighlighted(false);
    contentButton->setUserInteractionEnabled(false);
    // Zero-sized at x 84, the avatar's right edge plus 10, then centred on the avatar's midline at
    // y 47.
    contentButton->setFrame({aiImgV->frame().maxX() + 10, 0, 0, 0});
    contentButton->setCenter({contentButton->center().x, aiImgV->center().y});
}

void QVChatHeadV::setGreeting(const QString& text)
{
    const kit::Size size =
        kit::Font::systemFont(14).boundingRect(text, {kScreenWidth() - 124, kit::Font::kUnlimited}).size();
    const kit::Rect old = contentButton->frame();
    // The 20 adds the 10-point insets on both sides; the new height moves the centre, so the
    // bubble is recentred next.
    contentButton->setFrame({old.x, old.y, size.width + 20, size.height + 20});
    contentButton->setCenter({contentButton->center().x, aiImgV->center().y});
    contentButton->setTitle(text);
}
