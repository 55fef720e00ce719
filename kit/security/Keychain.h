#pragma once
#include "kit/security/KeychainBackend.h"

#include <memory>

namespace kit {

// The keychain store of password strings by service and account. The backend is the desktop's
// Secret Service when a session keyring answers, else an owner-only file in the data root.
// Callable from any thread.
class Keychain final {
public:
    [[nodiscard]] static std::optional<QString> passwordForService(const QString& service, const QString& account);
    // Replaces any previous value.
    static bool setPassword(const QString& password, const QString& service, const QString& account);
    static bool deletePasswordForService(const QString& service, const QString& account);

    // Installs a backend (tests); none puts the automatic choice back.
    static void setBackend(std::unique_ptr<KeychainBackend> backend);
};

} // namespace kit
