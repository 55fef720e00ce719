#pragma once
#include <QString>
#include <memory>
#include <mutex>

namespace kit {

// Real backends that a launch does not need (audio, speech, Secret Service, web view) live in
// modules built beside the executable and are loaded on first use, so the executable links none
// of their libraries. A module `name` is built with kit_add_plugin(name ...) and exports
//     extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_<name>();
// returning a new object of the interface the caller expects. Module code uses kit through the
// executable's exported symbols; it never links kit itself (that would make a second copy of it).
//
// Looked for in $TALQO_PLUGINS alone when it is set, else in <executable folder>/plugins, then
// the build's plugin folder.
// Null (logged once) when the module is missing or does not load.
[[nodiscard]] void* loadPluginObject(const QString& name);

template <class Interface>
[[nodiscard]] std::shared_ptr<Interface> loadPlugin(const QString& name)
{
    return std::shared_ptr<Interface>(static_cast<Interface*>(loadPluginObject(name)));
}

// One module's object, loaded on the first get() and kept; null when the module is missing.
// Callable from any thread.
template <class Interface>
class PluginInstance final {
public:
    explicit PluginInstance(QString name) : name(std::move(name)) {}

    [[nodiscard]] std::shared_ptr<Interface> get()
    {
        std::call_once(once, [this] { object = loadPlugin<Interface>(name); });
        return object;
    }

private:
    QString name;
    std::once_flag once;
    std::shared_ptr<Interface> object;
};

} // namespace kit

#define KIT_PLUGIN_EXPORT __attribute__((visibility("default")))
