/*
 * Turns short "kind:text" rows into chat records and back, and flattens chat-request messages to
 * "r:content" strings so tests can compare them as lists.
 */
#include "support/ChatRecords.h"

#include <QJsonObject>
#include <QJsonValue>

namespace chatrecords {

QVChatModels make(const QStringList& rows)
{
    QVChatModels out;
    for (const QString& row : rows) {
        auto record = std::make_shared<QVChatModel>();
        const QString kind = row.section(QLatin1Char(':'), 0, 0);
        // Only the first letter decides: "q" gives 0, "a" gives 1, anything else gives 2, which
        // describe writes as "w".
        record->type = kind.startsWith(QLatin1Char('q')) ? 0 : kind.startsWith(QLatin1Char('a')) ? 1 : 2;
        record->stop = kind.endsWith(QLatin1Char('!'));
        // Everything after the first colon is content, colons included: "a!:x:y" gives stop set
        // and content "x:y".
        record->content = row.section(QLatin1Char(':'), 1);
        out.push_back(record);
    }
    return out;
}

QStringList describe(const QVChatModels& records)
{
    QStringList out;
    for (const auto& m : records)
        out << QStringLiteral("%1%2:%3").arg(m->type == 0 ? "q" : m->type == 1 ? "a" : "w", m->stop ? "!" : "", m->content);
    return out;
}

QStringList describeMessages(const QJsonArray& messages)
{
    QStringList out;
    for (const QJsonValue& m : messages)
        out << m[QLatin1String("role")].toString().left(1) + QLatin1Char(':') + m[QLatin1String("content")].toString();
    return out;
}

} // namespace chatrecords
