/*
 * Turns the chat service's token and chat replies into optional values, builds the "messages"
 * array of a chat request from the conversation, and splits an answer into grapheme clusters. Both
 * reply readers go through replyObject, which turns away a failed request, an empty body, invalid
 * JSON, a non-object and an empty object before any field is looked at. historyMessages walks the
 * records from the newest back, collects usable turns, then reverses them so the array runs oldest
 * first.
 */
#include "chat/QVChatRoad.h"

#include "model/QVChatModel.h"
#include "services/QVAnswerLimit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace {

// A reply that the request functions called successful, holding a non-empty JSON object.
std::optional<QJsonObject> replyObject(const QByteArray& data, bool success)
{
    if (!success || data.isEmpty())
        return std::nullopt;
    // A parse error and a valid non-object body (such as an array) are both rejected, so callers
    // only ever see an object.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    if (object.isEmpty())
        return std::nullopt;
    return object;
}

QJsonObject message(const QString& role, const QString& content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

} // namespace

std::optional<QString> QVChatRoad::accessToken(const QByteArray& data, bool success)
{
    const auto object = replyObject(data, success);
    // A text "error" makes the reply a failure even when an "access_token" is present beside it.
    if (!object || object->value(QLatin1String("error")).isString())
        return std::nullopt;
    const QJsonValue token = object->value(QLatin1String("access_token"));
    if (!token.isString())
        return std::nullopt;
    return token.toString();
}

std::optional<QString> QVChatRoad::chatResult(const QByteArray& data, bool success)
{
    const auto object = replyObject(data, success);
    if (!object)
        return std::nullopt;
    const QJsonValue result = object->value(QLatin1String("result"));
    if (!result.isString())
        return std::nullopt;
    QString answer = result.toString();
    // A reply within its byte bound can still decode to more than the store should keep.
    if (answer.size() > QVAnswerLimit::kMaxLength)
        return std::nullopt;
    return answer;
}

QJsonArray QVChatRoad::singleMessage(const QString& question)
{
    return QJsonArray{message(QStringLiteral("user"), question)};
}

QJsonArray QVChatRoad::historyMessages(const std::vector<std::shared_ptr<QVChatModel>>& records,
                                       const QString& question, const QString& failureText)
{
    const std::size_t count = records.size();
    // With fewer than three records, or with this question's own record equal to the failure text,
    // no earlier turns are gathered and the question goes alone.
    if (count < 3 || records[count - 3]->content == failureText)
        return singleMessage(question);

    std::vector<const QVChatModel*> collected; // newest first
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const QVChatModel& record = **it;
        if (record.content == failureText)
            break;
        // The limit is checked before the skips, so skipped records never count toward it; the
        // walk ends as soon as kHistoryLimit records are held.
        if (int(collected.size()) == kHistoryLimit)
            break;
        if (record.content.isEmpty())
            continue;
        // Only types 0 and 1 map to a role below; any other type, such as the waiting record's 2,
        // is passed over.
        if (record.type != 0 && record.type != 1)
            continue;
        collected.push_back(&record);
    }
    // Example: q0,a0,q1,a1,q2 then the waiting and empty answer records gives q2,a1,q1,a0,q0
    // (five, kept); if a failure text stopped the walk after q2,a1,q1,a0, the even count drops a0,
    // leaving q1,a1,q2 so the array starts with a user turn.
    if (collected.size() % 2 == 0 && !collected.empty())
        collected.pop_back();
    if (collected.empty())
        return singleMessage(question);

    QJsonArray messages;
    for (auto it = collected.rbegin(); it != collected.rend(); ++it)
        messages.append(message((*it)->type == 0 ? QStringLiteral("user") : QStringLiteral("assistant"),
                                (*it)->content));
    return messages;
}

QStringList QVChatRoad::splitCharacters(const QString& text)
{
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Each boundary closes one cluster that starts at the previous one; -1 means the end, so an
    // empty text gives an empty list.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}
