#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// The user-record bootstrap: makes sure the keychain holds this device's user identifier,
// registering a new user, or migrating an older account marked "newUser17". Main thread only.
class QVUserInfo final {
public:
    // Starts at most one request. While a registration or migration is in flight in this process,
    // later calls do nothing, so screens loading together register once.
    static void checkUserInfo();
    // A registration or migration of this process has not ended yet.
    [[nodiscard]] static bool isRegistering();
    static void handleRegistrationReply(const std::optional<QByteArray>& data, bool success);
    static void handleOriginalInfoReply(const std::optional<QByteArray>& data, bool success,
                                        const QString& oldIdentifier);

    // The keychain service: the bundle identifier, or "com.veltrum.Talqo.project" without one.
    [[nodiscard]] static QString keychainService();
};

inline void checkUserInfo() { QVUserInfo::checkUserInfo(); }
