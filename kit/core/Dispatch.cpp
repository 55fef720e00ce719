#include "kit/core/Dispatch.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/BlockQueue.h"
#include "kit/core/HandOff.h"
#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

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

// A few threads: a save mostly waits for the disk, and saves of one file take turns anyway.
constexpr int kSaveThreads = 4;

// The save queue and the blocks it has not finished. Never destroyed: a save may still run while
// the process exits.
struct SaveQueue {
    QThreadPool pool;
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;

    SaveQueue() { pool.setMaxThreadCount(kSaveThreads); }
    static SaveQueue& shared()
    {
        static auto* queue = new SaveQueue;
        return *queue;
    }
    void finished()
    {
        {
            std::lock_guard guard(lock);
            --running;
        }
        idle.notify_all();
    }
    bool waitIdle(const QDeadlineTimer& deadline)
    {
        std::unique_lock guard(lock);
        const auto done = [this] { return running == 0; };
        if (deadline.isForever()) {
            idle.wait(guard, done);
            return true;
        }
        return idle.wait_for(guard, std::chrono::milliseconds(deadline.remainingTime()), done);
    }
    [[nodiscard]] bool isIdle()
    {
        std::lock_guard guard(lock);
        return running == 0;
    }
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

void Dispatch::saveAsync(Block block)
{
    SaveQueue& queue = SaveQueue::shared();
    {
        std::lock_guard guard(queue.lock);
        ++queue.running;
    }
    auto* task = new PoolBlock([block = std::move(block), &queue]() mutable {
        // What the block holds (a write's place in line) goes before the queue says it is done.
        std::exchange(block, {})();
        queue.finished();
    });
    handOver(task);
    queue.pool.start(task);
}

bool Dispatch::waitForSaves(int timeoutMs)
{
    // A block may reserve writes, and a settled write may hand the queue another block: both are
    // waited for until neither has anything left.
    const QDeadlineTimer deadline(timeoutMs);
    SaveQueue& queue = SaveQueue::shared();
    for (;;) {
        if (!queue.waitIdle(deadline))
            return false;
        if (!AtomicFile::waitForAllReserved(deadline.isForever() ? -1 : int(deadline.remainingTime())))
            return false;
        if (queue.isIdle())
            return true;
    }
}

void Dispatch::stopGlobal()
{
    stopping.store(true);
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace kit
