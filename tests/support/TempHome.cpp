#include "support/TempHome.h"

#include "kit/core/UserDefaults.h"

TempHome::TempHome()
    : previous(qgetenv("TALQO_HOME"))
    , hadPrevious(qEnvironmentVariableIsSet("TALQO_HOME"))
{
    qputenv("TALQO_HOME", dir.path().toUtf8());
}

TempHome::~TempHome()
{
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
