#pragma once
#include "kit/security/KeychainBackend.h"

namespace kit {

// Passwords in the desktop's Secret Service (GNOME Keyring, KWallet...) through libsecret.
class SecretServiceKeychain final : public KeychainBackend {
public:
    // True when a session bus is there and its keyring has an unlocked default collection.
    // Never starts a bus or a keyring, and never prompts.
    [[nodiscard]] static bool isAvailable();

    [[nodiscard]] std::optional<QString> password(const QString& service, const QString& account) override;
    bool setPassword(const QString& service, const QString& account, const QString& password) override;
    bool deletePassword(const QString& service, const QString& account) override;
};

} // namespace kit
