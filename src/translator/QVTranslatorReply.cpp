#include "translator/QVTranslatorReply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::optional<QString> QVTranslatorReply::piece(const QString& eventData)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(eventData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue code = object.value(QLatin1String("errno"));
    const QJsonValue piece = object.value(QLatin1String("data"));
    if (!code.isDouble() || code.toDouble() != 200 || !piece.isString())
        return std::nullopt;
    return piece.toString();
}

std::optional<QString> QVTranslatorReply::loginIdentifier(const std::optional<QByteArray>& data, bool success)
{
    if (!success || !data)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    const QJsonValue uuid = doc.object().value(QLatin1String("data")).toObject().value(QLatin1String("uuid"));
    if (!uuid.isString() || uuid.toString().isEmpty())
        return std::nullopt;
    return uuid.toString();
}
