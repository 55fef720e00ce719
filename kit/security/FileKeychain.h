#pragma once
#include "kit/security/KeychainBackend.h"

#include <mutex>

namespace kit {

// Passwords in one JSON file readable by the owner alone: <data root>/Library/Keychains/
// keychain.json (mode 0600, folder 0700), replaced atomically on every change. The data root
// is looked up on every call. A damaged file reads as empty and is kept aside on the next write.
class FileKeychain final : public KeychainBackend {
public:
    [[nodiscard]] static QString filePath();

    [[nodiscard]] std::optional<QString> password(const QString& service, const QString& account) override;
    bool setPassword(const QString& service, const QString& account, const QString& password) override;
    bool deletePassword(const QString& service, const QString& account) override;

private:
    std::mutex mutex;
};

} // namespace kit
