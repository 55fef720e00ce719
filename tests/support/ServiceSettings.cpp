#include "support/ServiceSettings.h"

#include "kit/security/FileKeychain.h"
#include "kit/security/Keychain.h"
#include "kit/text/FontWarmUp.h"
#include "tools/devserver/DevServer.h"

void pointServicesAt(const devserver::DevServer& server)
{
    // fontconfig reads the environment with a bare getenv on the warm-up thread: no setenv
    // may run beside it.
    kit::FontWarmUp::beforeFirstFont();
    const QByteArray url = server.baseUrl().toUtf8();
    qputenv("TALQO_AI_URL", url);
    qputenv("TALQO_AI_CLIENT_ID", "talqo-dev-client");
    qputenv("TALQO_AI_CLIENT_SECRET", "talqo-dev-secret");
    qputenv("TALQO_USER_URL", url);
    qputenv("TALQO_LEGACY_URL", url);
    qputenv("TALQO_STREAM_URL", url);
    qputenv("TALQO_STORE_URL", url);
    kit::Keychain::setBackend(std::make_unique<kit::FileKeychain>());
}
