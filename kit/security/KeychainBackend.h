#pragma once
#include <QString>

#include <optional>

namespace kit {

// Where the keychain keeps its password strings, by service and account.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // None when the entry does not exist; an empty text is a stored value.
    [[nodiscard]] virtual std::optional<QString> password(const QString& service, const QString& account) = 0;
    virtual bool setPassword(const QString& service, const QString& account, const QString& password) = 0;
    virtual bool deletePassword(const QString& service, const QString& account) = 0;
};

} // namespace kit
