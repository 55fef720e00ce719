/*
 * Reads "configurationLanguage" on every call and opens "<language>.lproj" in the main bundle. It
 * then looks the key up in that folder's "Localizable" table.
 */
#include "services/QVLocalization.h"

#include "kit/core/Bundle.h"
#include "kit/core/UserDefaults.h"

QString localizedString(const QString& key)
{
    const QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    const QString path = kit::Bundle::mainBundle().pathForResource(language, QStringLiteral("lproj"));
    const kit::Bundle bundle = kit::Bundle::atPath(path);
    // With no valid language folder, the result is an empty string.
    if (!bundle.isValid())
        return QString(QLatin1String(""));
    return bundle.localizedStringForKey(key, QString(), QStringLiteral("Localizable"));
}
