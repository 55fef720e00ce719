/*
 * The screen size is cached in function statics on first call, while the status bar and bottom
 * inset are read on every call.
 */
#include "services/QVLayout.h"

#include "kit/core/ScreenProfile.h"

double kScreenWidth()
{
    // The value is read once, so a later change to the screen profile is not seen.
    static const double width = kit::ScreenProfile::current().width;
    return width;
}

double kScreenHeight()
{
    static const double height = kit::ScreenProfile::current().height;
    return height;
}

double statusBarHeight()
{
    const auto& profile = kit::ScreenProfile::current();
    // The value is 0 when the profile has no window scene.
    return profile.hasWindowScene ? profile.statusBarHeight : 0;
}

double bottomSafeAreaInset()
{
    const auto& profile = kit::ScreenProfile::current();
    return profile.hasWindowScene ? profile.bottomInset : 0;
}
