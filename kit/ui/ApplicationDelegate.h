#pragma once
#include <QVariantMap>
#include <optional>

namespace kit {

// The application's answers to the process life cycle: the launch, and each time the
// application becomes active (its window activated). ApplicationMain drives it.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Launch options are empty on a desktop launch.
    virtual bool didFinishLaunchingWithOptions(const std::optional<QVariantMap>& launchOptions) = 0;
    virtual void applicationDidBecomeActive() {}
};

} // namespace kit
