#include "QVUserReply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

constexpr int kCodeSuccess = 200;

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

} // namespace

std::optional<qint64> QVUserReply::registeredIdentifier(const std::optional<QByteArray>& data, bool success)
{
    const std::optional<QJsonObject> reply = jsonObject(data, success);
    if (!reply || integerValue(reply->value(QLatin1String("code"))) != kCodeSuccess)
        return std::nullopt;
    const QJsonValue user = reply->value(QLatin1String("data"));
    return user.isObject() ? integerValue(user.toObject().value(QLatin1String("id"))) : std::nullopt;
}

std::optional<QString> QVUserReply::originalPhone(const std::optional<QByteArray>& data, bool success)
{
    const std::optional<QJsonObject> reply = jsonObject(data, success);
    if (!reply)
        return std::nullopt;
    const QJsonValue phone = reply->value(QLatin1String("data")).toObject().value(QLatin1String("phone"));
    return phone.isString() ? phone.toString() : QString();
}
