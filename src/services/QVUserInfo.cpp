#include "QVUserInfo.h"

#include "QVNetworkRequest.h"
#include "QVUrl.h"

#include "kit/core/Bundle.h"
#include "kit/security/Keychain.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

constexpr int kCodeSuccess = 200;
const auto kUserUUID = QStringLiteral("userUUID");
const auto kUserType = QStringLiteral("userType");
const auto kOldAccount = QStringLiteral("newUser17");
const auto kRegistered = QStringLiteral("newUser21");

// A registration or migration chain is running (main thread only).
bool requestInFlight = false;

std::optional<QJsonObject> jsonObject(const std::optional<QByteArray>& data, bool success)
{
    const QVUserInfo::Reply reply = QVUserInfo::readReply(data, success);
    if (reply.kind != QVUserInfo::ReplyKind::Object)
        return std::nullopt;
    return reply.object;
}

// JSON numbers carry no integer type: an integral value within the exact range counts as one.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::fabs(number) > kExactLimit)
        return std::nullopt;
    return qint64(number);
}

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
    if (!identifier || identifier->isEmpty()) {
        requestInFlight = true;
        postRegistration({{QStringLiteral("app_id"), QVUrl::appId()}});
        return;
    }
    if (kit::Keychain::passwordForService(keychainService(), kUserType) != kOldAccount)
        return;
    requestInFlight = true;
    const QString oldIdentifier = *identifier;
    QVNetworkRequest::postRequest(
        QVUrl::originalInfoUrl(), QMap<QString, QString>{{QStringLiteral("old_uid"), oldIdentifier}},
        [oldIdentifier, migration](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
            handleOriginalInfoReply(data, success, oldIdentifier, migration);
        });
}

void QVUserInfo::handleRegistrationReply(const std::optional<QByteArray>& data, bool success)
{
    requestInFlight = false;
    const std::optional<QJsonObject> reply = jsonObject(data, success);
    if (!reply)
        return;
    if (const std::optional<QString> id = registeredIdentifier(*reply))
        storeRegistration(*id);
}

void QVUserInfo::handleOriginalInfoReply(const std::optional<QByteArray>& data, bool success,
                                         const QString& oldIdentifier, Migration migration)
{
    const std::optional<QJsonObject> reply = jsonObject(data, success);
    if (!reply || (migration == Migration::OnlySuccessCode && !hasSuccessCode(*reply))) {
        requestInFlight = false;
        return;
    }
    postRegistration({{QStringLiteral("app_id"), QVUrl::appId()},
                      {QStringLiteral("old_uid"), oldIdentifier},
                      {QStringLiteral("phone"), lookedUpPhone(*reply)}});
}

QVUserInfo::Reply QVUserInfo::readReply(const std::optional<QByteArray>& data, bool success)
{
    if (!success || !data)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return {ReplyKind::NotJson, {}};
    if (!doc.isObject())
        return {ReplyKind::NotObject, {}};
    return {ReplyKind::Object, doc.object()};
}

bool QVUserInfo::hasSuccessCode(const QJsonObject& reply)
{
    return integerValue(reply.value(QLatin1String("code"))) == kCodeSuccess;
}

std::optional<QString> QVUserInfo::registeredIdentifier(const QJsonObject& reply)
{
    if (!hasSuccessCode(reply))
        return std::nullopt;
    const QJsonValue user = reply.value(QLatin1String("data"));
    const std::optional<qint64> id = user.isObject() ? integerValue(user.toObject().value(QLatin1String("id")))
                                                     : std::nullopt;
    if (!id)
        return std::nullopt;
    return QString::number(*id);
}

QString QVUserInfo::lookedUpPhone(const QJsonObject& reply)
{
    const QJsonValue phone = reply.value(QLatin1String("data")).toObject().value(QLatin1String("phone"));
    return phone.isString() ? phone.toString() : QString();
}

void QVUserInfo::storeRegistration(const QString& identifier)
{
    kit::Keychain::setPassword(identifier, keychainService(), kUserUUID);
    kit::Keychain::setPassword(kRegistered, keychainService(), kUserType);
}

std::optional<QString> QVUserInfo::storedIdentifier()
{
    return kit::Keychain::passwordForService(keychainService(), kUserUUID);
}

std::optional<QString> QVUserInfo::storedKind()
{
    return kit::Keychain::passwordForService(keychainService(), kUserType);
}
