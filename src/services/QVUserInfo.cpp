/*
 * Makes sure the keychain holds a user identifier for this device. With none stored, it posts a
 * registration carrying the app id. With one stored under the older kind "newUser17", it first
 * looks up the old account and then posts a registration carrying the old id and phone. A
 * successful registration reply stores the new id and sets the kind to "newUser21", so later
 * checks find nothing to do. One flag keeps a single chain running at a time.
 */
#include "QVUserInfo.h"

#include "QVNetworkRequest.h"
#include "QVUrl.h"
#include "QVUserReply.h"

#include "kit/core/Bundle.h"
#include "kit/security/Keychain.h"

namespace {

const auto kUserUUID = QStringLiteral("userUUID");
const auto kUserType = QStringLiteral("userType");
const auto kOldAccount = QStringLiteral("newUser17");
const auto kRegistered = QStringLiteral("newUser21");

// A registration or migration chain is running (main thread only).
bool requestInFlight = false;

// Both kinds of chain end in this call, and its reply handler is where the flag is cleared after a
// registration.
void postRegistration(const QMap<QString, QString>& parameters)
{
    QVNetworkRequest::postRequest(QVUrl::insertUserUrl(), parameters,
                                  [](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                      QVUserInfo::handleRegistrationReply(data, success);
                                  });
}

} // namespace

QString QVUserInfo::keychainService()
{
    const QString identifier = kit::Bundle::mainBundle().bundleIdentifier();
    return identifier.isEmpty() ? QStringLiteral("com.veltrum.Talqo.project") : identifier;
}

bool QVUserInfo::isRegistering() { return requestInFlight; }

void QVUserInfo::checkUserInfo(Migration migration)
{
    if (requestInFlight)
        return;
    const std::optional<QString> identifier = kit::Keychain::passwordForService(keychainService(), kUserUUID);
    // An empty stored identifier is treated like a missing one and leads to a fresh registration.
    if (!identifier || identifier->isEmpty()) {
        requestInFlight = true;
        postRegistration({{QStringLiteral("app_id"), QVUrl::appId()}});
        return;
    }
    // Any kind but "newUser17", including none at all, means there is nothing to migrate, and the
    // flag stays false.
    if (kit::Keychain::passwordForService(keychainService(), kUserType) != kOldAccount)
        return;
    requestInFlight = true;
    // The text is copied so the completion captures the value itself, not the optional that ends
    // with this call.
    const QString oldIdentifier = *identifier;
    QVNetworkRequest::postRequest(
        QVUrl::originalInfoUrl(), QMap<QString, QString>{{QStringLiteral("old_uid"), oldIdentifier}},
        [oldIdentifier, migration](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
            handleOriginalInfoReply(data, success, oldIdentifier, migration);
        });
}

void QVUserInfo::handleRegistrationReply(const std::optional<QByteArray>& data, bool success)
{
    // The flag is cleared before the reply is parsed, so a failed or malformed reply still lets a
    // later check retry.
    requestInFlight = false;
    if (const std::optional<QString> id = QVUserReply::registeredIdentifier(data, success))
        storeRegistration(*id);
}

void QVUserInfo::handleOriginalInfoReply(const std::optional<QByteArray>& data, bool success,
                                         const QString& oldIdentifier, Migration migration)
{
    const QVUserReply::Parsed reply = QVUserReply::read(data, success);
    // When the lookup is rejected, the chain ends here and the flag is cleared. When it is
    // accepted, the flag stays set until the registration reply arrives.
    if (reply.kind != QVUserReply::Kind::Object
        || (migration == Migration::OnlySuccessCode && !QVUserReply::hasSuccessCode(reply.object))) {
        requestInFlight = false;
        return;
    }
    // A reply without a text phone still leads to a registration, with "phone" sent as the empty
    // text.
    postRegistration({{QStringLiteral("app_id"), QVUrl::appId()},
                      {QStringLiteral("old_uid"), oldIdentifier},
                      {QStringLiteral("phone"), QVUserReply::lookedUpPhone(reply.object)}});
}

void QVUserInfo::storeRegistration(const QString& identifier)
{
    kit::Keychain::savePassword(identifier, keychainService(), kUserUUID);
    kit::Keychain::savePassword(kRegistered, keychainService(), kUserType);
}

std::optional<QString> QVUserInfo::storedIdentifier()
{
    return kit::Keychain::passwordForService(keychainService(), kUserUUID);
}

std::optional<QString> QVUserInfo::shownIdentifier()
{
    std::optional<QString> identifier = storedIdentifier();
    // An identifier longer than kLongestShown (256) characters is not shown at all rather than cut
    // short.
    if (!identifier || identifier->isEmpty() || identifier->size() > QVUserReply::kLongestShown)
        return std::nullopt;
    return identifier;
}

std::optional<QString> QVUserInfo::storedKind()
{
    return kit::Keychain::passwordForService(keychainService(), kUserType);
}
