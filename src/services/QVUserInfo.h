#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// The user-record bootstrap: makes sure the keychain holds this device's user identifier,
// registering a new user, or migrating an older account marked "newUser17". Main thread only.
class QVUserInfo final {
public:
    // Which older-account replies lead to the migration registration: any JSON object (the
    // screens' check at load), or only one whose "code" is the integer 200 (the user tab's check).
    enum class Migration { AnyObject, OnlySuccessCode };

    // Starts at most one request. While a registration or migration is in flight in this process,
    // later calls (of either kind) do nothing, so screens loading together register once.
    static void checkUserInfo(Migration migration = Migration::AnyObject);
    // A registration or migration of this process has not ended yet.
    [[nodiscard]] static bool isRegistering();
    static void handleRegistrationReply(const std::optional<QByteArray>& data, bool success);
    static void handleOriginalInfoReply(const std::optional<QByteArray>& data, bool success,
                                        const QString& oldIdentifier,
                                        Migration migration = Migration::AnyObject);

    // Stores the identifier under "userUUID" and "newUser21" under "userType".
    static void storeRegistration(const QString& identifier);
    // The keychain's "userUUID" and "userType" (none when absent).
    [[nodiscard]] static std::optional<QString> storedIdentifier();
    [[nodiscard]] static std::optional<QString> storedKind();
    // The user number the screens show and copy: the stored identifier when it is not empty and
    // no longer than QVUserReply::kLongestShown; none otherwise.
    [[nodiscard]] static std::optional<QString> shownIdentifier();

    // The keychain service: the bundle identifier, or "com.veltrum.Talqo.project" without one.
    [[nodiscard]] static QString keychainService();
};

inline void checkUserInfo() { QVUserInfo::checkUserInfo(); }
