#pragma once
#include "kit/security/KeychainBackend.h"

namespace kit {

// Passwords in the desktop's Secret Service (GNOME Keyring, KWallet...) through libsecret. Built as
// the "secretservice" module, whose object is made only when a keyring answers.
class SecretServiceKeychain final : public KeychainBackend {
public:
    // True when the session bus's keyring has an unlocked default collection. Never starts a
    // keyring, and never prompts; the keychain asks only where a session bus is there.
    [[nodiscard]] static bool isAvailable();

    [[nodiscard]] std::optional<QString> password(const QString& service, const QString& account) override;
    bool setPassword(const QString& service, const QString& account, const QString& password) override;
    bool deletePassword(const QString& service, const QString& account) override;
};

} // namespace kit
