#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// What the user-record service's replies say, read without trusting them.
class QVUserReply final {
public:
    QVUserReply() = delete;

    // The new user's identifier: a reply object with "code" 200 and an integral "data"."id";
    // none for a failed request or anything else.
    [[nodiscard]] static std::optional<qint64> registeredIdentifier(const std::optional<QByteArray>& data,
                                                                    bool success);
    // The "data"."phone" text of an original-info reply, empty when it holds none; nothing when
    // the request failed or the body is not a JSON object.
    [[nodiscard]] static std::optional<QString> originalPhone(const std::optional<QByteArray>& data, bool success);
};
