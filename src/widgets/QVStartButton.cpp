/*
 * Styles a button as the start marker: rounded and clipped, a one-point border, a localized title,
 * and touches turned off so the enclosing row or tile receives them.
 */
#include "widgets/QVStartButton.h"

#include "services/QVColor.h"
#include "services/QVLocalization.h"

#include "kit/ui/Button.h"

void setUpStartButton(kit::Button* button)
{
    button->setClipsToBounds(true);
    button->setCornerRadius(12);
    button->setBorder(1, initWithColor(QStringLiteral("#3D5E5E")));
    button->setTitleColor(initWithColor(QStringLiteral("29938B")), kit::Button::Normal);
    button->setTitle(localizedString(QStringLiteral("categorySatrt")), kit::Button::Normal);
    button->setTitleFont(kit::Font::systemFont(12, kit::Font::Weight::Medium));
    button->setUserInteractionEnabled(false);
}
