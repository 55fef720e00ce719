#include "support/TempHome.h"

#include "support/WaitBounds.h"

#include "kit/core/Dispatch.h"
#include "kit/core/UserDefaults.h"

#include <QDebug>

TempHome::TempHome()
    : previous(qgetenv("TALQO_HOME"))
    , hadPrevious(qEnvironmentVariableIsSet("TALQO_HOME"))
{
    qputenv("TALQO_HOME", dir.path().toUtf8());
}

TempHome::~TempHome()
{
    // A case's saves land in its own root: one still queued would otherwise write into the next
    // case's root, or fail on a folder that has gone.
    if (!kit::Dispatch::waitForSaves(waits::kSaveMs))
        qWarning("saves still under way after %d ms: they outlive their data root", waits::kSaveMs);
    if (hadPrevious)
        qputenv("TALQO_HOME", previous);
    else
        qunsetenv("TALQO_HOME");
}

std::unique_ptr<TempHome> TempHome::withLanguage(const QString& language)
{
    auto home = std::make_unique<TempHome>();
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
    return home;
}
