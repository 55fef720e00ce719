#include "kit/core/Dispatch.h"

#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define KIT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIT_THREAD_SANITIZER 1
#endif
#endif
#ifdef KIT_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace kit {

namespace {

// Qt passes a block to the pool or to the main loop under its own locks, which the thread
// sanitizer cannot see (Qt is not built with it). These two tell it that everything done before
// the hand-off happens before the block runs: without them every queued block is a false race.
void handOver([[maybe_unused]] void* parcel)
{
#ifdef KIT_THREAD_SANITIZER
    __tsan_release(parcel);
#endif
}

void takeOver([[maybe_unused]] void* parcel)
{
#ifdef KIT_THREAD_SANITIZER
    __tsan_acquire(parcel);
#endif
}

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

QEvent::Type blockEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

class BlockEvent final : public QEvent {
public:
    explicit BlockEvent(Dispatch::Block block) : QEvent(blockEventType()), block(std::move(block)) {}
    Dispatch::Block block;
};

// Lives on the main thread and runs the blocks posted to it there.
class MainQueue final : public QObject {
public:
    bool event(QEvent* event) override
    {
        takeOver(event);
        if (event->type() != blockEventType())
            return QObject::event(event);
        static_cast<BlockEvent*>(event)->block();
        return true;
    }
};

std::mutex queueMutex;
QPointer<QCoreApplication> queueOwner;
MainQueue* queue = nullptr;

// The application's main queue, made on first use from whichever thread and moved to the main
// thread; it goes with its application object.
QObject* mainQueue(QCoreApplication* app)
{
    std::lock_guard lock(queueMutex);
    if (!queue || queueOwner != app) {
        queue = new MainQueue;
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
    auto* event = new BlockEvent(std::move(block));
    handOver(event);
    QCoreApplication::postEvent(mainQueue(app), event);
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
    auto* task = new PoolBlock(std::move(block));
    handOver(task);
    QThreadPool::globalInstance()->start(task);
}

} // namespace kit
