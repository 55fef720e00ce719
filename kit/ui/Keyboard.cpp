/*
 * Packs a keyboard end frame and animation duration into a notification's userInfo map under two
 * fixed keys, and reads them back with info(). post() sends through the default NotificationCenter
 * with no sender, and the will-show and will-hide helpers derive their frames from the current
 * ScreenProfile.
 */
#include "kit/ui/Keyboard.h"

#include "kit/core/NotificationCenter.h"
#include "kit/core/ScreenProfile.h"

namespace kit {

namespace {
const QString kEndFrame = QStringLiteral("keyboardFrameEnd");
const QString kDuration = QStringLiteral("keyboardAnimationDuration");
} // namespace

std::optional<Keyboard::Info> Keyboard::info(const Notification& notification)
{
    const QVariant frame = notification.userInfo.value(kEndFrame);
    const QVariant duration = notification.userInfo.value(kDuration);
    // A frame that cannot become a QRectF, or a duration that is absent or not a number, gives no
    // info.
    if (!frame.canConvert<QRectF>() || !duration.isValid())
        return std::nullopt;
    bool ok = false;
    const double seconds = duration.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return Info{Rect::fromQt(frame.toRectF()), seconds};
}

QVariantMap Keyboard::userInfo(const Rect& endFrame, double duration)
{
    return {{kEndFrame, endFrame.toQt()}, {kDuration, duration}};
}

void Keyboard::post(const QString& name, const Rect& endFrame, double duration)
{
    NotificationCenter::defaultCenter().post(name, nullptr, userInfo(endFrame, duration));
}

void Keyboard::postWillShow()
{
    const auto& p = ScreenProfile::current();
    // Full width, ending at the bottom edge: with height 800 and keyboardHeight 300 the frame is y
    // 500, 300 tall.
    post(willShowNotification, {0, p.height - p.keyboardHeight, p.width, p.keyboardHeight});
}

void Keyboard::postWillHide()
{
    const auto& p = ScreenProfile::current();
    // The same size but starting at y = height, just below the screen.
    post(willHideNotification, {0, p.height, p.width, p.keyboardHeight});
}

} // namespace kit
