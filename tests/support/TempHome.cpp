#include "support/TempHome.h"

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
