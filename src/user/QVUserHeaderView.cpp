/*
 * Builds the user tab's header: one right-aligned label in the 44-point row under the status bar,
 * inset 20 points each side, showing "No. " and the shown identifier. With no identifier the label
 * stays empty.
 */
#include "user/QVUserHeaderView.h"

#include "services/QVLayout.h"
#include "services/QVUserInfo.h"

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"

QVUserHeaderView::QVUserHeaderView(const kit::Rect& frame)
    : kit::View(frame)
    , label(new kit::Label)
{
    setBackgroundColor(Qt::transparent);
    label->setFrame({20, statusBarHeight(), kScreenWidth() - 40, 44});
    label->setFont(kit::Font::systemFont(14));
    label->setTextColor(QColor(255, 255, 255, 128));
    label->setTextAlignment(Qt::AlignRight);
    label->setUserInteractionEnabled(true);
    label->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { labelTap(); }));
    addSubview(label);

    if (const std::optional<QString> identifier = QVUserInfo::shownIdentifier())
        label->setText(QStringLiteral("No. ") + *identifier);
}

void QVUserHeaderView::labelTap()
{
    // The identifier is fetched again at tap time, so the copied value can differ from the one
    // shown in the label.
    if (const std::optional<QString> identifier = QVUserInfo::shownIdentifier())
        kit::Pasteboard::general().setString(*identifier);
}
