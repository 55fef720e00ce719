#include "support/WebEngineSetup.h"

#include "kit/ui/ApplicationMain.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

void prepareWebEngineForTests()
{
    // The environment first: the preparation starts a thread that reads it.
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? QByteArray() : flags + ' ') + "--no-sandbox");
    }
    kit::prepareApplication();
}
