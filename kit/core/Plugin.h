#pragma once
#include <QString>
#include <memory>

namespace kit {

// Real backends that a launch does not need (audio, speech, Secret Service, web view) live in
// modules built beside the executable and are loaded on first use, so the executable links none
// of their libraries. A module `name` is built with kit_add_plugin(name ...) and exports
//     extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_<name>();
// returning a new object of the interface the caller expects. Module code uses kit through the
// executable's exported symbols; it never links kit itself (that would make a second copy of it).
//
// Looked for in $TALQO_PLUGINS, then <executable folder>/plugins, then the build's plugin folder.
// Null (logged once) when the module is missing or does not load.
[[nodiscard]] void* loadPluginObject(const QString& name);

template <class Interface>
[[nodiscard]] std::shared_ptr<Interface> loadPlugin(const QString& name)
{
    return std::shared_ptr<Interface>(static_cast<Interface*>(loadPluginObject(name)));
}

} // namespace kit

#define KIT_PLUGIN_EXPORT __attribute__((visibility("default")))
