/*
 * Finds the application's data root (TALQO_HOME, else the platform's generic data folder) and
 * builds the Documents and Preferences folders beneath it, asking for each folder to be made on
 * every call.
 */
#include "kit/core/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace kit {

namespace {
QString ensured(const QString& path)
{
    // The result of mkpath is ignored, so the path is returned even when the folder could not be
    // made.
    QDir().mkpath(path);
    return path;
}
} // namespace

QString Paths::homeDirectory()
{
    const QString env = qEnvironmentVariable("TALQO_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/talqo");
}

QString Paths::documentsDirectory() { return ensured(homeDirectory() + QStringLiteral("/Documents")); }

QString Paths::preferencesDirectory() { return ensured(homeDirectory() + QStringLiteral("/Library/Preferences")); }

QStringList Paths::searchDocumentsDirectory() { return {documentsDirectory()}; }

} // namespace kit
