#pragma once
#include <QString>
#include <QVariant>

#include <optional>

// The user record's keychain entries ("userUUID", "userType") as the application keeps them.
namespace userrecord {
[[nodiscard]] std::optional<QString> stored(const QString& account);
// An invalid value stores nothing.
void store(const QString& account, const QVariant& value);
} // namespace userrecord
