/*
 * Parses TALQO_SCREEN into the process-wide screen profile on the first call to current(), and
 * keeps that profile until setCurrent replaces it. Any malformed or out-of-range part makes
 * fromText log a warning and return the default profile whole.
 */
#include "kit/core/ScreenProfile.h"

#include "kit/core/Log.h"

#include <QStringList>
#include <cmath>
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
    const ScreenProfile fallback;
    if (text.trimmed().isEmpty())
        return fallback;
    // A number in [low, high]; NaN and infinities are never in range.
    const auto number = [](const QString& part, double low, double high) -> std::optional<double> {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < low || value > high)
            return std::nullopt;
        return value;
    };
    // For example, "414x896:44" splits into ["414x896", "44"], which gives a width of 414, a
    // height of 896 and a status bar of 44, while the bottom inset keeps its default of 34.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    const QStringList size = parts.value(0).split(QLatin1Char('x'));
    ScreenProfile profile;
    // A size without exactly one 'x', or more than three colon parts, is refused before any number
    // is read.
    bool usable = size.size() == 2 && parts.size() <= 3;
    if (usable) {
        const auto w = number(size[0], kMinSide, kMaxSide);
        const auto h = number(size[1], kMinSide, kMaxSide);
        // A bar that is not given keeps its default, wrapped as an optional so that the
        // all-present check below accepts it.
        const auto s = parts.size() > 1 ? number(parts[1], 0, kMaxBar) : profile.statusBarHeight;
        const auto b = parts.size() > 2 ? number(parts[2], 0, kMaxBar) : profile.bottomInset;
        usable = w && h && s && b;
        if (usable) {
            profile.width = *w;
            profile.height = *h;
            profile.statusBarHeight = *s;
            profile.bottomInset = *b;
        }
    }
    if (!usable) {
        qCWarning(lcKit).noquote() << QStringLiteral("TALQO_SCREEN=%1 is not WIDTHxHEIGHT[:STATUSBAR:BOTTOMINSET] with sides "
                                                     "%2-%3 and bars 0-%4; using %5x%6:%7:%8")
                                          .arg(text.trimmed())
                                          .arg(kMinSide).arg(kMaxSide).arg(kMaxBar)
                                          .arg(fallback.width).arg(fallback.height)
                                          .arg(fallback.statusBarHeight).arg(fallback.bottomInset);
        return fallback;
    }
    return profile;
}

const ScreenProfile& ScreenProfile::current()
{
    auto& profile = storage();
    // Only the first call reads the environment, so a setCurrent made before it means the variable
    // is never read.
    if (!profile)
        profile = fromText(qEnvironmentVariable("TALQO_SCREEN"));
    return *profile;
}

void ScreenProfile::setCurrent(const ScreenProfile& profile) { storage() = profile; }

} // namespace kit
