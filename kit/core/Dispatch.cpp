#include "kit/core/Dispatch.h"

#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

namespace kit {

void Dispatch::mainAsync(Block block)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcKit) << "main queue used without an application object; block dropped";
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void Dispatch::mainAfter(double seconds, Block block)
{
    const int ms = seconds > 0 ? int(std::lround(seconds * 1000)) : 0;
    // The timer has to be started on the main thread, so hop there first when needed.
    mainAsync([ms, block = std::move(block)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(block));
    });
}

void Dispatch::globalAsync(Block block) { QThreadPool::globalInstance()->start(std::move(block)); }

} // namespace kit
