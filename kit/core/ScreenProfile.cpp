#include "kit/core/ScreenProfile.h"

#include <QStringList>
#include <optional>

namespace kit {

namespace {
std::optional<ScreenProfile>& storage()
{
    static std::optional<ScreenProfile> profile;
    return profile;
}
} // namespace

ScreenProfile ScreenProfile::fromText(const QString& text)
{
    ScreenProfile profile;
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    const QStringList size = parts.value(0).split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const double w = size.value(0).toDouble(&okW);
    const double h = size.value(1).toDouble(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return profile;
    profile.width = w;
    profile.height = h;
    bool ok = false;
    if (parts.size() > 1) {
        const double s = parts[1].toDouble(&ok);
        if (ok && s >= 0)
            profile.statusBarHeight = s;
    }
    if (parts.size() > 2) {
        const double b = parts[2].toDouble(&ok);
        if (ok && b >= 0)
            profile.bottomInset = b;
    }
    return profile;
}

const ScreenProfile& ScreenProfile::current()
{
    auto& profile = storage();
    if (!profile)
        profile = fromText(qEnvironmentVariable("TALQO_SCREEN"));
    return *profile;
}

void ScreenProfile::setCurrent(const ScreenProfile& profile) { storage() = profile; }

} // namespace kit
