#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the user-record service's replies say, read without trusting them.
class QVUserReply final {
public:
    QVUserReply() = delete;

    // The most characters of a received value that a screen shows (a filing number, a user number).
    static constexpr qsizetype kLongestShown = 256;

    enum class Kind { Failed, NotJson, NotObject, Object };
    struct Parsed {
        Kind kind = Kind::Failed;
        QJsonObject object;
    };
    // Failed: no success or no body; NotJson: the body does not parse; NotObject: JSON but no object.
    [[nodiscard]] static Parsed read(const std::optional<QByteArray>& data, bool success);
    // "code" is the integer 200.
    [[nodiscard]] static bool hasSuccessCode(const QJsonObject& reply);
    // The decimal text of "data"."id" of a successful registration reply; none otherwise.
    [[nodiscard]] static std::optional<QString> registeredIdentifier(const QJsonObject& reply);
    // The filing number: "data"."filing_num" of a successful reply when it is a text no longer than
    // kLongestShown (a longer one, from a faulty or hostile service, counts as none).
    [[nodiscard]] static std::optional<QString> filingNumber(const QJsonObject& reply);
    // "data"."phone" when it is a text, else the empty text.
    [[nodiscard]] static QString lookedUpPhone(const QJsonObject& reply);

    // The same, straight from a reply's body.
    [[nodiscard]] static std::optional<QString> registeredIdentifier(const std::optional<QByteArray>& data,
                                                                     bool success);
    // Nothing when the request failed or the body is not a JSON object.
    [[nodiscard]] static std::optional<QString> originalPhone(const std::optional<QByteArray>& data, bool success);
};
