#pragma once
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace kit {

class StoredFile;

// The standard user defaults: a dictionary of settings kept in
// <home>/Library/Preferences/<bundle identifier>.plist as a binary property list. Read on first
// use; a file that cannot be read is moved aside (NAME.damaged) and the defaults start empty, as
// they do beside a device or pipe at that path, which is left alone. They are the file's one owner
// in memory: reads never touch the disk, and when an application object exists each change is
// written whole on the save queue soon after it is made (a failed write is kept and written again,
// see StoredFile); synchronize() writes them at once, waiting for the disk (for threads that may
// wait and tests, never the main thread). Nothing is written at exit: the application's quit waits
// for the save queue. Any thread.
class UserDefaults final {
public:
    [[nodiscard]] static UserDefaults& standardUserDefaults();
    ~UserDefaults();
    // Drops the shared instance's state and reads it again from the current TALQO_HOME.
    static void resetStandardForTesting();

    // Invalid when absent.
    [[nodiscard]] QVariant objectForKey(const QString& key) const;
    // A string, or a number's text; a null QString when absent or of another kind.
    [[nodiscard]] QString stringForKey(const QString& key) const;
    // A flag, a non-zero number, or a text starting with Y, y, T, t or a digit 1-9; else false.
    [[nodiscard]] bool boolForKey(const QString& key) const;
    // A number (a real truncated, saturated at the ends, NaN as 0), a flag (0/1), or a text's
    // leading integer; else 0.
    [[nodiscard]] qint64 integerForKey(const QString& key) const;
    // Empty when absent or of another kind.
    [[nodiscard]] QVariantList arrayForKey(const QString& key) const;
    [[nodiscard]] QVariantMap dictionaryForKey(const QString& key) const;

    // Values: QString, bool, integers, double, QByteArray, QVariantList, QVariantMap. An invalid
    // QVariant removes the key; other types are refused with a warning.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(value, key); }
    void removeObjectForKey(const QString& key);

    // Writes the defaults atomically, waiting for the disk; false when the newest of them could not
    // be written.
    bool synchronize();

    // The file the defaults live in.
    [[nodiscard]] QString filePath() const;

private:
    UserDefaults();
    void load();
    void changed();

    mutable QMutex lock;
    QString path;
    QVariantMap values;
    std::unique_ptr<StoredFile> file;
};

} // namespace kit
