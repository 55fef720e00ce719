/*
 * Turns POSIX locale names from the environment into platform-style language tags and gathers the
 * user's list of preferred languages, with an explicit override variable taking precedence over
 * the locale variables.
 */
#include "kit/core/Locale.h"

namespace kit {

QString Locale::tagForPosixLocale(const QString& name)
{
    QString base = name.trimmed();
    // indexOf gives -1 when there is no '.', and left(-1) returns the whole string, so names
    // without an encoding pass through unchanged; "zh_CN.UTF-8@x" becomes "zh_CN".
    base = base.left(base.indexOf(QLatin1Char('.'))); // encoding
    base = base.left(base.indexOf(QLatin1Char('@'))); // modifier
    if (base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX"))
        return {};
    const QStringList parts = base.split(QLatin1Char('_'));
    // value() gives an empty string when there is no region, so "de" maps to language "de" with no
    // region.
    const QString language = parts.value(0).toLower();
    const QString region = parts.value(1).toUpper();
    if (language == QLatin1String("zh")) {
        // The phone names the script for mainland China, Singapore, Taiwan and Macao, not Hong Kong.
        if (region.isEmpty() || region == QLatin1String("CN") || region == QLatin1String("SG"))
            return region.isEmpty() ? QStringLiteral("zh-Hans") : QStringLiteral("zh-Hans-") + region;
        if (region == QLatin1String("TW") || region == QLatin1String("MO"))
            return QStringLiteral("zh-Hant-") + region;
        // Other Chinese regions get no script: zh_HK gives "zh-HK".
        return QStringLiteral("zh-") + region;
    }
    return region.isEmpty() ? language : language + QLatin1Char('-') + region;
}

QStringList Locale::preferredLanguages()
{
    QStringList tags;
    const QString overrideList = qEnvironmentVariable("TALQO_LANGUAGES");
    // A value of only whitespace counts as unset; entries are trimmed but neither mapped nor
    // deduplicated.
    if (!overrideList.trimmed().isEmpty()) {
        for (const QString& entry : overrideList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!entry.trimmed().isEmpty())
                tags.append(entry.trimmed());
        }
        return tags;
    }

    QStringList names = qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Only the first non-empty one of the three variables is added.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            names.append(value);
            break;
        }
    }
    for (const QString& name : names) {
        const QString tag = tagForPosixLocale(name);
        // Repeated tags keep their first place: LANGUAGE "en_US:en" with LANG "en_US.UTF-8" gives
        // "en-US", "en".
        if (!tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

} // namespace kit
