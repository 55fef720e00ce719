#include "kit/core/Dispatch.h"

#include "kit/core/BlockQueue.h"
#include "kit/core/HandOff.h"
#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#include <mutex>

namespace kit {

namespace {

class PoolBlock final : public QRunnable {
public:
    explicit PoolBlock(Dispatch::Block block) : block(std::move(block)) { setAutoDelete(true); }
    void run() override
    {
        takeOver(this);
        block();
    }

private:
    Dispatch::Block block;
};

std::mutex queueMutex;
QPointer<QCoreApplication> queueOwner;
BlockQueue* queue = nullptr;
// The application whose destruction stops the pool (a post routine runs once).
QPointer<QCoreApplication> stopsWith;

// The application's main queue, made on first use from whichever thread and moved to the main
// thread; it goes with its application object.
BlockQueue* mainQueue(QCoreApplication* app)
{
    std::lock_guard lock(queueMutex);
    if (!queue || queueOwner != app) {
        queue = new BlockQueue;
        queue->moveToThread(app->thread());
        queueOwner = app;
        QObject::connect(app, &QObject::destroyed, [gone = queue] {
            std::lock_guard lock(queueMutex);
            if (queue == gone)
                queue = nullptr;
            delete gone;
        });
    }
    return queue;
}

} // namespace

void Dispatch::mainAsync(Block block)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcKit) << "main queue used without an application object; block dropped";
        return;
    }
    BlockQueue::post(mainQueue(app), std::move(block));
}

void Dispatch::mainAfter(double seconds, Block block)
{
    const int ms = seconds > 0 ? int(std::lround(seconds * 1000)) : 0;
    // The timer has to be started on the main thread, so hop there first when needed.
    mainAsync([ms, block = std::move(block)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(block));
    });
}

void Dispatch::globalAsync(Block block)
{
    // Qt would wait for the pool only after its GUI (fonts included) has gone.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        std::lock_guard lock(queueMutex);
        if (stopsWith != app) {
            stopsWith = app;
            qAddPostRoutine(&Dispatch::stopGlobal);
        }
    }
    auto* task = new PoolBlock(std::move(block));
    handOver(task);
    QThreadPool::globalInstance()->start(task);
}

void Dispatch::stopGlobal()
{
    stopping.store(true);
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace kit
