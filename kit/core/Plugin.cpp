#include "kit/core/Plugin.h"

#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QStringList>

#include <mutex>

namespace kit {

namespace {

QStringList pluginFolders()
{
    // A folder named in the environment stands alone, so a run can choose its modules.
    const QString fromEnv = qEnvironmentVariable("TALQO_PLUGINS");
    if (!fromEnv.isEmpty())
        return {fromEnv};
    QStringList folders;
    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty())
        folders << appDir + QStringLiteral("/plugins");
#ifdef TALQO_PLUGIN_DIR
    folders << QStringLiteral(TALQO_PLUGIN_DIR);
#endif
    return folders;
}

} // namespace

void* loadPluginObject(const QString& name)
{
    using Factory = void* (*)();
    static std::mutex mutex;
    // One library and one resolved factory per module file: later objects (a second web view,
    // say) come from the same factory without loading anything again.
    // The libraries stay reachable from here: they are never unloaded, not leaked.
    static auto& modules = *new QHash<QString, std::pair<QLibrary*, Factory>>;
    std::lock_guard lock(mutex);
    const QString fileName = QStringLiteral("libkit_%1.so").arg(name);
    for (const QString& folder : pluginFolders()) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFileInfo::exists(path))
            continue;
        if (const auto known = modules.constFind(path); known != modules.cend())
            return known.value().second();
        // Never unloaded: objects it made may live until exit.
        auto* library = new QLibrary(path);
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library->load()) {
            qCWarning(lcKit) << "plugin" << name << "did not load:" << library->errorString();
            delete library;
            return nullptr;
        }
        const QByteArray symbol = "kit_plugin_create_" + name.toUtf8();
        auto factory = reinterpret_cast<Factory>(library->resolve(symbol.constData()));
        if (!factory) {
            qCWarning(lcKit) << "plugin" << name << "has no" << symbol.constData();
            delete library;
            return nullptr;
        }
        modules.insert(path, {library, factory});
        return factory();
    }
    qCDebug(lcKit) << "plugin" << name << "not found in" << pluginFolders();
    return nullptr;
}

} // namespace kit
