#pragma once
#include "kit/core/Geometry.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace kit {

struct Notification;

// The on-screen keyboard, seen through its will-show / will-hide notifications. They are posted
// when a text input takes or leaves focus (Application watches focus); the end frame is the
// bottom band of the screen, ScreenProfile::keyboardHeight tall (0 on a desktop by default).
// Tests post their own with post(). A notification missing either value gives no info().
class Keyboard final {
public:
    static inline const QString willShowNotification = QStringLiteral("KeyboardWillShowNotification");
    static inline const QString willHideNotification = QStringLiteral("KeyboardWillHideNotification");
    static constexpr double kAnimationDuration = 0.25;

    struct Info {
        Rect endFrame;
        double duration = 0;
    };
    [[nodiscard]] static std::optional<Info> info(const Notification& notification);
    [[nodiscard]] static QVariantMap userInfo(const Rect& endFrame, double duration);

    static void post(const QString& name, const Rect& endFrame, double duration = kAnimationDuration);
    // The notifications a real keyboard would post, from the screen profile.
    static void postWillShow();
    static void postWillHide();
};

} // namespace kit
