#pragma once
#include "kit/security/KeychainBackend.h"

#include <memory>

namespace kit {

// The keychain store of password strings by service and account. The backend is the desktop's
// Secret Service when a session keyring answers, else an owner-only file in the data root.
// Callable from any thread.
class Keychain final {
public:
    // A value saved with savePassword() is read back at once, before it is in the store.
    [[nodiscard]] static std::optional<QString> passwordForService(const QString& service, const QString& account);
    // Replaces any previous value, waiting for the store (a file on the disk, the keyring): for
    // threads that may wait, never the main thread.
    static bool setPassword(const QString& password, const QString& service, const QString& account);
    // Replaces any previous value at once for every read through the keychain, and in the store on
    // the save queue (the newest of the values saved, when several wait); a failure is logged.
    static void savePassword(const QString& password, const QString& service, const QString& account);
    static bool deletePasswordForService(const QString& service, const QString& account);

    // Installs a backend (tests); none puts the automatic choice back.
    static void setBackend(std::unique_ptr<KeychainBackend> backend);
};

} // namespace kit
