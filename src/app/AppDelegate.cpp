/*
 * Runs the application's launch. It counts launches, picks the interface language, builds the only
 * window with its first screen, and starts network monitoring, the messaging service and
 * notifications. During launch the delegate registers itself as the notification centre's delegate
 * and as the messaging service's remote handler; the destructor undoes both before deleting the
 * window. Incoming pushes, whether shown in the foreground or tapped, are handed on to the
 * messaging service.
 */
#include "app/AppDelegate.h"

#include "app/QVGuideViewController.h"
#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVUrl.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/core/Locale.h"
#include "kit/ui/Application.h"
#include "kit/system/MessagingSDK.h"
#include "kit/core/UserDefaults.h"
#include "kit/system/UserNotificationCenter.h"
#include "kit/ui/Window.h"

namespace {

constexpr int kPushTypes = 7; // badge 1, sound 2, alert 4

// The key the analytics operator issued for this application, unless the settings name another.
QString analyticsAppKey()
{
    // An empty value from the settings falls back to the built-in key.
    const QString key = QVUrl::analyticsAppKey();
    return key.isEmpty() ? QStringLiteral("6a1f3e9c0b7d42c58e1a9f60") : key;
}

} // namespace

void AppDelegate::advanceLaunchCounter()
{
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    const QString count = defaults.stringForKey(QStringLiteral("pinglun"));
    // The stored count goes unset, then 1, 2, 3, and stays at 3. alertPinglun is true only on the
    // launch that moves it from 2 to 3, the third. It is false on every other launch, the fourth
    // and later ones included.
    bool alert = false;
    if (count.isNull())
        defaults.setObject(QStringLiteral("1"), QStringLiteral("pinglun"));
    else if (count == QLatin1String("1"))
        defaults.setObject(QStringLiteral("2"), QStringLiteral("pinglun"));
    else if (count == QLatin1String("2")) {
        defaults.setObject(QStringLiteral("3"), QStringLiteral("pinglun"));
        alert = true;
    }
    defaults.setBool(alert, QStringLiteral("alertPinglun"));
}

QString AppDelegate::interfaceLanguageFor(const QStringList& preferredLanguages)
{
    // Only the first preferred language counts, and an empty list gives English. For example
    // zh-Hant-TW gives zh-Hant, while fr-FR gives en.
    const QString first = preferredLanguages.value(0);
    if (first.contains(QLatin1String("zh-Hans")))
        return QStringLiteral("zh-Hans");
    if (first.contains(QLatin1String("zh-Hant")))
        return QStringLiteral("zh-Hant");
    return QStringLiteral("en");
}

AppDelegate::~AppDelegate()
{
    auto& center = kit::UserNotificationCenter::current();
    // The delegate is cleared only if it is still this object, so a delegate set later by someone
    // else is left in place.
    if (center.delegate() == this)
        center.setDelegate(nullptr);
    kit::MessagingSDK::shared().setRemoteNotificationHandler(nullptr);
    delete window;
}

bool AppDelegate::didFinishLaunchingWithOptions(const std::optional<QVariantMap>& launchOptions)
{
    auto& defaults = kit::UserDefaults::standardUserDefaults();

    advanceLaunchCounter();

    const QString language = interfaceLanguageFor(kit::Locale::preferredLanguages());
    // Written on the save queue, as every change of the defaults is: the window does not wait.
    defaults.setObject(language, QStringLiteral("configurationLanguage"));
    // Qt's own texts (edit menus, dialog buttons) speak the interface language too.
    kit::Application::shared().setPlatformLocalization(language);

    window = new kit::Window; // the screen's bounds

    // A requested translator screen wins. Otherwise a set guideView flag opens the tabs directly,
    // and without it the guide starts inside a navigation controller.
    if (presentedScreen == QLatin1String("translator"))
        window->setRootViewController(new QVTranslatorViewController);
    else if (defaults.boolForKey(QStringLiteral("guideView")))
        window->setRootViewController(new QVTabBarController);
    else
        window->setRootViewController(new QVNavigationController(new QVGuideViewController));
    window->makeKeyAndVisible();

    startNetworkMonitoring();

    auto& sdk = kit::MessagingSDK::shared();
    sdk.configure(analyticsAppKey(), QStringLiteral("App Store"));

    kit::MessagingSDK::PushRegisterEntity entity;
    entity.types = kPushTypes;

    sdk.setLogEnabled(true);

    // Both handlers are in place before registration starts below.
    kit::UserNotificationCenter::current().setDelegate(this);
    sdk.setRemoteNotificationHandler(this);

    // The registration's outcome is ignored.
    sdk.registerForRemoteNotifications(launchOptions, entity, [](bool, const QString&) {});
    return true;
}

void AppDelegate::applicationDidBecomeActive()
{
    auto& center = kit::UserNotificationCenter::current();
    // Becoming active clears the badge and drops every pending local notification.
    center.setBadgeNumber(0);
    center.cancelAllLocalNotifications();
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap& payload)
{
    auto& sdk = kit::MessagingSDK::shared();
    sdk.setAutoAlert(false);
    sdk.didReceiveRemoteNotification(payload);
}

void AppDelegate::didReceiveRemoteNotificationFetch(const QVariantMap& payload, kit::FetchCompletion completion)
{
    kit::MessagingSDK::shared().setAutoAlert(false);
    // The messaging service has already completed a recall push; everything else is ours.
    if (!kit::MessagingSDK::isRecallPush(payload))
        completion(kit::BackgroundFetchResult::NoData);
}

void AppDelegate::willPresentNotification(kit::UserNotificationCenter*, const kit::UserNotification& notification,
                                          std::function<void(int)> completionHandler)
{
    if (notification.isPush()) {
        auto& sdk = kit::MessagingSDK::shared();
        sdk.setAutoAlert(false);
        sdk.didReceiveRemoteNotification(notification.userInfo);
    }
    // Every notification is presented with badge, sound and alert, whether it is a push or a local
    // one.
    completionHandler(kit::PresentationBadge | kit::PresentationSound | kit::PresentationAlert);
}

void AppDelegate::didReceiveNotificationResponse(kit::UserNotificationCenter*,
                                                 const kit::NotificationResponse& response,
                                                 std::function<void()> completionHandler)
{
    // Only taps on pushes reach the messaging service; a tapped local notification is just
    // acknowledged.
    if (response.notification.isPush())
        kit::MessagingSDK::shared().didReceiveRemoteNotification(response.notification.userInfo);
    completionHandler();
}
