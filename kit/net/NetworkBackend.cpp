#include "kit/net/NetworkBackend.h"

#include "kit/core/Plugin.h"

namespace kit {

std::shared_ptr<NetworkBackend> NetworkBackend::shared()
{
    static PluginInstance<NetworkBackend> module(QStringLiteral("qtnetwork"));
    return module.get();
}

} // namespace kit
