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
    if (!success || !data)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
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

void QVUserInfo::checkUserInfo()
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
        [oldIdentifier](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
            handleOriginalInfoReply(data, success, oldIdentifier);
        });
}

void QVUserInfo::handleRegistrationReply(const std::optional<QByteArray>& data, bool success)
{
    requestInFlight = false;
    const std::optional<QJsonObject> reply = jsonObject(data, success);
    if (!reply || integerValue(reply->value(QLatin1String("code"))) != kCodeSuccess)
        return;
    const QJsonValue user = reply->value(QLatin1String("data"));
    const std::optional<qint64> id = user.isObject() ? integerValue(user.toObject().value(QLatin1String("id")))
                                                     : std::nullopt;
    if (!id)
        return;
    kit::Keychain::setPassword(QString::number(*id), keychainService(), kUserUUID);
    kit::Keychain::setPassword(kRegistered, keychainService(), kUserType);
}

void QVUserInfo::handleOriginalInfoReply(const std::optional<QByteArray>& data, bool success,
                                         const QString& oldIdentifier)
{
    const std::optional<QJsonObject> reply = jsonObject(data, success);
    if (!reply) {
        requestInFlight = false;
        return;
    }
    const QJsonValue phone = reply->value(QLatin1String("data")).toObject().value(QLatin1String("phone"));
    postRegistration({{QStringLiteral("app_id"), QVUrl::appId()},
                      {QStringLiteral("old_uid"), oldIdentifier},
                      {QStringLiteral("phone"), phone.isString() ? phone.toString() : QString()}});
}
