#pragma once
#include "kit/ui/ApplicationDelegate.h"
#include "kit/system/RemoteNotificationHandler.h"
#include "kit/system/UserNotificationCenterDelegate.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace kit {
class Window;
}

class AppDelegate final : public kit::ApplicationDelegate,
                          public kit::UserNotificationCenterDelegate,
                          public kit::RemoteNotificationHandler {
public:
    ~AppDelegate() override;

    bool didFinishLaunchingWithOptions(const std::optional<QVariantMap>& launchOptions) override;
    void applicationDidBecomeActive() override;

    void didReceiveRemoteNotification(const QVariantMap& payload) override;
    void didReceiveRemoteNotificationFetch(const QVariantMap& payload, kit::FetchCompletion completion) override;

    void willPresentNotification(kit::UserNotificationCenter* center, const kit::UserNotification& notification,
                                 std::function<void(int options)> completionHandler) override;
    void didReceiveNotificationResponse(kit::UserNotificationCenter* center,
                                        const kit::NotificationResponse& response,
                                        std::function<void()> completionHandler) override;

    // Launch steps 1 and 2, on their own for tests.
    static void advanceLaunchCounter();
    [[nodiscard]] static QString interfaceLanguageFor(const QStringList& preferredLanguages);

    // A screen that nothing in the application opens, presented full screen as the window's
    // root in place of the guide or the tabs ("translator"); empty for the usual launch.
    QString presentedScreen;
    [[nodiscard]] static bool canPresent(const QString& screen) { return screen == QLatin1String("translator"); }

    // The application's only window; empty until the launch creates it.
    QPointer<kit::Window> window;
};
