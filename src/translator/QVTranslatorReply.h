#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// What the streaming back end's login reply and stream events say, read without trusting them.
class QVTranslatorReply final {
public:
    QVTranslatorReply() = delete;

    // A piece of the answer, or none when the event is not a well-formed one: a JSON object whose
    // "errno" is the integer 200 and whose "data" is a text.
    [[nodiscard]] static std::optional<QString> piece(const QString& eventData);
    // The "uuid" of a login reply; none for a failed request, a malformed reply or an identifier
    // that is not usable.
    [[nodiscard]] static std::optional<QString> loginIdentifier(const std::optional<QByteArray>& data, bool success);
    // Whether an identifier may be kept and sent as the stream's Authorization header: not empty,
    // at most kMaxIdentifierLength characters, and no control character (C0, DEL, C1) nor line or
    // paragraph separator (U+2028, U+2029).
    [[nodiscard]] static bool isUsableIdentifier(const QString& identifier);

    static constexpr qsizetype kMaxIdentifierLength = 256;
};
