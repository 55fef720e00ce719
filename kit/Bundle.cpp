/*
 * Finds one resource directory and answers file paths and Info.plist strings inside it. When no
 * directory is found the root stays empty, and every lookup then returns an empty string.
 */
#include "kit/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <plist/plist.h>
#include <cstdlib>

namespace kit {

namespace {
// Tries TALQO_RESOURCES, then resources beside the executable, then ../share/talqo/resources, then
// the built-in TALQO_RESOURCES_DIR; the first existing directory wins, and with none the result is
// empty.
QString locateResources()
{
    const QString env = qEnvironmentVariable("TALQO_RESOURCES");
    if (!env.isEmpty() && QFileInfo(env).isDir())
        return QDir(env).absolutePath();
    // applicationDirPath needs a QCoreApplication, so without one the two executable-relative
    // places are skipped.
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
    // Located once, on the first call; later changes to the environment or to the directories do
    // not move the main bundle.
    static const Bundle bundle = atPath(locateResources());
    return bundle;
}

Bundle Bundle::atPath(const QString& path)
{
    Bundle bundle;
    // A missing or non-directory path leaves root empty, giving a bundle whose lookups all fail.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        bundle.root = QDir(path).absolutePath();
    return bundle;
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    if (!isValid() || name.isEmpty())
        return {};
    // ("Info", "plist") becomes root/Info.plist, and an empty type adds no dot; a path that does
    // not exist gives an empty string.
    const QString path = root + QLatin1Char('/') + name + (type.isEmpty() ? QString() : QLatin1Char('.') + type);
    return QFileInfo::exists(path) ? path : QString();
}

QString Bundle::imagePath(const QString& name) const
{
    if (!isValid() || name.isEmpty())
        return {};
    const QString base = root + QStringLiteral("/images/") + name;
    // The bare name is tried before the extensions, and only a regular file counts, so "yuyin"
    // checks images/yuyin, then yuyin.svg, yuyin.png and so on.
    for (const char* ext : {"", ".svg", ".png", ".gif", ".jpg"}) {
        const QString path = base + QLatin1String(ext);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString Bundle::infoString(const char* key) const
{
    // Reads and parses the file again on every call; nothing is kept between calls.
    const QString path = pathForResource(QStringLiteral("Info"), QStringLiteral("plist"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    QString value;
    // A file that fails to parse, a top level that is not a dict, or a key that is missing or not
    // a string all give an empty value.
    if (root && plist_get_node_type(root) == PLIST_DICT) {
        plist_t node = plist_dict_get_item(root, key);
        if (node && plist_get_node_type(node) == PLIST_STRING) {
            char* text = nullptr;
            // The string is handed back as a heap copy, released with free once converted.
            plist_get_string_val(node, &text);
            value = QString::fromUtf8(text);
            free(text);
        }
    }
    if (root)
        plist_free(root);
    return value;
}

QString Bundle::bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
QString Bundle::displayName() const { return infoString("CFBundleDisplayName"); }
QString Bundle::shortVersion() const { return infoString("CFBundleShortVersionString"); }

} // namespace kit
