#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVChatModel;

// What the chat screens agree on about one question's road to the outside chat service: reading
// the token and chat replies, the window of earlier turns, and the split of an
// answer into the characters the reveal shows one per tick.
class QVChatRoad final {
public:
    QVChatRoad() = delete;

    // At most this many records go with a question (an odd number ending with the question).
    static constexpr int kHistoryLimit = 5;

    // The token from a token reply; none for a failed request, a body that is not a JSON object,
    // an empty object, a text "error" (looked at first) or no text "access_token".
    [[nodiscard]] static std::optional<QString> accessToken(const QByteArray& data, bool success);
    // The whole answer from a chat reply; none for a failed request, a body that is not a JSON
    // object, an empty object, no text "result" or one longer than QVAnswerLimit::kMaxLength.
    // An empty text is an answer.
    [[nodiscard]] static std::optional<QString> chatResult(const QByteArray& data, bool success);

    // The "messages" of a chat request. `records` is the whole conversation, whose last three
    // records are this question's (question, waiting record, answer); the walk from the newest
    // record stops at `failureText`, skips empty and waiting records and keeps at most
    // kHistoryLimit; an even count drops its oldest. Otherwise the question alone.
    [[nodiscard]] static QJsonArray historyMessages(const std::vector<std::shared_ptr<QVChatModel>>& records,
                                                    const QString& question, const QString& failureText);
    // [{"role": "user", "content": question}]: the question alone.
    [[nodiscard]] static QJsonArray singleMessage(const QString& question);

    // The token reply of a question sent alone: with a token, posts the chat request holding
    // `content` as its one message and hands its reply to `replied`; otherwise `failed`. The
    // request goes whatever became of the asker meanwhile: the callbacks check for it.
    static void postOneMessage(const QString& content, const std::optional<QByteArray>& tokenData, bool tokenSuccess,
                               const std::function<void()>& failed,
                               std::function<void(const std::optional<QByteArray>& data, bool success)> replied);

    // User-perceived characters (grapheme clusters): an emoji sequence or a letter with its
    // combining marks is one element, so no tick shows half a character.
    [[nodiscard]] static QStringList splitCharacters(const QString& text);
};
