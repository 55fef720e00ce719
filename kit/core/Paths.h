#pragma once
#include <QString>
#include <QStringList>

namespace kit {

// The application's data root and the two folders the phone gives every application.
class Paths final {
public:
    // TALQO_HOME, else the user's application-data folder.
    [[nodiscard]] static QString homeDirectory();
    // <home>/Documents, created on demand: conversation archives.
    [[nodiscard]] static QString documentsDirectory();
    // <home>/Library/Preferences, created on demand: user defaults.
    [[nodiscard]] static QString preferencesDirectory();
    // The documents-directory search: its first entry is documentsDirectory().
    [[nodiscard]] static QStringList searchDocumentsDirectory();
};

} // namespace kit
