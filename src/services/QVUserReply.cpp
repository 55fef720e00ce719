/*
 * Parses the user-record service's replies defensively. read sorts a body into failed, not JSON,
 * not an object, or an object, and the accessors pull typed fields out of that object. They return
 * none, or the empty text, whenever a field is missing or has another type. An integer field
 * counts only when its JSON number is integral and within the exact range.
 */
#include "QVUserReply.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

constexpr int kCodeSuccess = 200;

// JSON numbers carry no integer type: an integral value within the exact range counts as one.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    // Magnitudes above 2^53 are refused, which also keeps the cast to qint64 in range. The number
    // 12.0 gives 12, while 12.5 or the text "12" gives none.
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::fabs(number) > kExactLimit)
        return std::nullopt;
    return qint64(number);
}

} // namespace

QVUserReply::Parsed QVUserReply::read(const std::optional<QByteArray>& data, bool success)
{
    // A missing success or a missing body gives the default Parsed: kind Failed with an empty
    // object.
    if (!success || !data)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return {Kind::NotJson, {}};
    if (!doc.isObject())
        return {Kind::NotObject, {}};
    return {Kind::Object, doc.object()};
}

bool QVUserReply::hasSuccessCode(const QJsonObject& reply)
{
    return integerValue(reply.value(QLatin1String("code"))) == kCodeSuccess;
}

std::optional<QString> QVUserReply::registeredIdentifier(const QJsonObject& reply)
{
    if (!hasSuccessCode(reply))
        return std::nullopt;
    const QJsonValue user = reply.value(QLatin1String("data"));
    // A "data" that is not an object, or an "id" that is not an integer, gives none. An id of 42.0
    // becomes the text "42".
    const std::optional<qint64> id = user.isObject() ? integerValue(user.toObject().value(QLatin1String("id")))
                                                     : std::nullopt;
    if (!id)
        return std::nullopt;
    return QString::number(*id);
}

std::optional<QString> QVUserReply::filingNumber(const QJsonObject& reply)
{
    if (!hasSuccessCode(reply))
        return std::nullopt;
    const QJsonValue info = reply.value(QLatin1String("data"));
    const QJsonValue number = info.isObject() ? info.toObject().value(QLatin1String("filing_num")) : QJsonValue();
    if (!number.isString() || number.toString().size() > kLongestShown)
        return std::nullopt;
    return number.toString();
}

QString QVUserReply::lookedUpPhone(const QJsonObject& reply)
{
    // toObject() of a missing or non-object "data" gives an empty object, so the lookup needs no
    // type check before it.
    const QJsonValue phone = reply.value(QLatin1String("data")).toObject().value(QLatin1String("phone"));
    return phone.isString() ? phone.toString() : QString();
}

std::optional<QString> QVUserReply::registeredIdentifier(const std::optional<QByteArray>& data, bool success)
{
    const Parsed reply = read(data, success);
    return reply.kind == Kind::Object ? registeredIdentifier(reply.object) : std::nullopt;
}

std::optional<QString> QVUserReply::originalPhone(const std::optional<QByteArray>& data, bool success)
{
    const Parsed reply = read(data, success);
    if (reply.kind != Kind::Object)
        return std::nullopt;
    return lookedUpPhone(reply.object);
}
