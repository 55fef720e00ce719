/*
 * Reads the streaming back end's login replies and stream events into optional values. Anything
 * malformed gives none rather than a default.
 */
#include "translator/QVTranslatorReply.h"

#include "kit/net/HttpRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

std::optional<QString> QVTranslatorReply::piece(const QString& eventData)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(eventData.toUtf8(), &error);
    // A parse error or a top-level array gives none.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue code = object.value(QLatin1String("errno"));
    const QJsonValue piece = object.value(QLatin1String("data"));
    // "errno" must be a JSON number equal to 200: "200" written as a string fails isDouble, and a
    // number 201 fails the comparison.
    if (!code.isDouble() || code.toDouble() != 200 || !piece.isString())
        return std::nullopt;
    return piece.toString();
}

std::optional<QString> QVTranslatorReply::loginIdentifier(const std::optional<QByteArray>& data, bool success)
{
    if (!success || !data)
        return std::nullopt;
    // Parse errors are not checked here: a broken body gives an empty document, the lookups give
    // undefined, and isString rejects it.
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    const QJsonValue uuid = doc.object().value(QLatin1String("data")).toObject().value(QLatin1String("uuid"));
    if (!uuid.isString() || !isUsableIdentifier(uuid.toString()))
        return std::nullopt;
    return uuid.toString();
}

bool QVTranslatorReply::isUsableIdentifier(const QString& identifier)
{
    if (identifier.isEmpty() || identifier.size() > kMaxIdentifierLength)
        return false;
    // Each UTF-16 unit is checked on its own; a single control or separator unit anywhere rejects
    // the identifier.
    return std::none_of(identifier.begin(), identifier.end(),
                        [](QChar c) { return kit::isControlOrSeparator(c.unicode()); });
}
