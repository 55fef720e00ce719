/*
 * Finds the application's resources folder and answers lookups inside it: resource and image
 * paths, localized strings from .strings tables, and values from Info.plist. A Bundle is only its
 * absolute root path, which is empty when the bundle is invalid, and lookups on an invalid bundle
 * return empty or fall back.
 */
#include "kit/core/Bundle.h"

#include "kit/core/PropertyList.h"
#include "kit/core/StringsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kit {

namespace {
QString locateResources()
{
    // Each candidate counts only if it is an existing folder, and the first found wins, so the
    // environment variable overrides any installed location.
    const QString env = qEnvironmentVariable("TALQO_RESOURCES");
    if (!env.isEmpty() && QFileInfo(env).isDir())
        return QDir(env).absolutePath();
    // applicationDirPath needs an application object, so without one the binary-relative folders
    // are skipped.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        for (const QString& candidate : {appDir + QStringLiteral("/resources"),
                                         appDir + QStringLiteral("/../share/talqo/resources")}) {
            if (QFileInfo(candidate).isDir())
                return QDir(candidate).absolutePath();
        }
    }
#ifdef TALQO_RESOURCES_DIR
    if (QFileInfo(QStringLiteral(TALQO_RESOURCES_DIR)).isDir())
        return QStringLiteral(TALQO_RESOURCES_DIR);
#endif
    return {};
}
} // namespace

const Bundle& Bundle::mainBundle()
{
    // Located once on first call; later changes to the environment or folders are not seen.
    static const Bundle bundle = atPath(locateResources());
    return bundle;
}

Bundle Bundle::atPath(const QString& path)
{
    Bundle bundle;
    if (!path.isEmpty() && QFileInfo(path).isDir())
        bundle.root = QDir(path).absolutePath();
    return bundle;
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    if (!isValid() || name.isEmpty())
        return {};
    const QString path = root + QLatin1Char('/') + name + (type.isEmpty() ? QString() : QLatin1Char('.') + type);
    return QFileInfo::exists(path) ? path : QString();
}

QString Bundle::imagePath(const QString& name) const
{
    if (!isValid() || name.isEmpty())
        return {};
    const QString base = root + QStringLiteral("/images/") + name;
    // The exact name is tried first, so a name that already carries an extension wins. Only
    // regular files count, not folders.
    for (const char* ext : {"", ".svg", ".png", ".gif", ".jpg"}) {
        const QString path = base + QLatin1String(ext);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString Bundle::localizedStringForKey(const QString& key, const QString& value, const QString& table) const
{
    const QString name = table.isEmpty() ? QStringLiteral("Localizable") : table;
    if (isValid()) {
        // A table is read for each lookup; a key missing from it, or an invalid bundle, falls
        // through to the value-or-key fallback below.
        const auto strings = StringsFile::load(root + QLatin1Char('/') + name + QStringLiteral(".strings"));
        if (auto it = strings->constFind(key); it != strings->cend())
            return *it;
    }
    return value.isEmpty() ? key : value;
}

QString Bundle::infoString(const char* key) const
{
    const QString path = pathForResource(QStringLiteral("Info"), QStringLiteral("plist"));
    QFile file(path);
    // Info.plist is opened and parsed again on every call; a missing file or a root that is not a
    // dictionary gives an empty string.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const PropertyList::Node root = PropertyList::parse(file.readAll());
    if (!PropertyList::isType(root.get(), PLIST_DICT))
        return {};
    return PropertyList::string(plist_dict_get_item(root.get(), key));
}

QString Bundle::bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
QString Bundle::displayName() const { return infoString("CFBundleDisplayName"); }
QString Bundle::shortVersion() const { return infoString("CFBundleShortVersionString"); }

} // namespace kit
