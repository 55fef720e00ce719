/*
 * Reads and writes keychain entries under the application's own keychain service.
 */
#include "support/UserRecord.h"

#include "services/QVUserInfo.h"

#include "kit/security/Keychain.h"

namespace userrecord {

std::optional<QString> stored(const QString& account)
{
    return kit::Keychain::passwordForService(QVUserInfo::keychainService(), account);
}

void store(const QString& account, const QVariant& value)
{
    // An invalid QVariant writes nothing, leaving any earlier entry in place.
    if (value.isValid())
        kit::Keychain::setPassword(value.toString(), QVUserInfo::keychainService(), account);
}

} // namespace userrecord
