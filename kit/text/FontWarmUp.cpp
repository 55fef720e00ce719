#include "kit/text/FontWarmUp.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace kit {

namespace {

class Worker;
Worker& worker();

class Worker final {
public:
    ~Worker() { finish(); }

    // Qt's font database goes with the application object: the thread is done before it goes.
    void finish()
    {
        {
            std::lock_guard lock(mutex);
            quitting = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    [[nodiscard]] bool isDone()
    {
        std::lock_guard lock(mutex);
        return !started || done;
    }

    // fontconfig is in the process already (Qt Gui links it), so it is looked up, not linked.
    void start()
    {
        using Init = int (*)();
        auto* init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
        std::lock_guard lock(mutex);
        if (!init || thread.joinable())
            return;
        started = true;
        thread = std::thread([this, init] {
            init();
            std::unique_lock lock(mutex);
            configured = true;
            ready.store(true);
            changed.notify_all();
            changed.wait(lock, [this] { return appReady || quitting; });
            if (!quitting) {
                lock.unlock();
                // Qt's font database takes its own lock: a font asked for meanwhile waits for the list.
                (void)QFontDatabase::families();
                lock.lock();
            }
            done = true;
        });
    }

    void applicationReady()
    {
        {
            std::lock_guard lock(mutex);
            if (!started || appReady)
                return;
            appReady = true;
        }
        // Run first thing when the application object is destroyed, so also by a launch that
        // quits before its first text has waited for the warm-up.
        qAddPostRoutine([] { worker().finish(); });
        changed.notify_all();
    }

    void beforeFirstFont()
    {
        if (ready.load())
            return;
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return configured || !started; });
        ready.store(true);
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool started = false;
    bool configured = false;
    bool appReady = false;
    bool quitting = false;
    bool done = false;
    std::atomic<bool> ready{false};
};

Worker& worker()
{
    static Worker instance;
    return instance;
}

} // namespace

void FontWarmUp::start() { worker().start(); }

void FontWarmUp::applicationReady() { worker().applicationReady(); }

void FontWarmUp::finish() { worker().finish(); }

void FontWarmUp::beforeFirstFont() { worker().beforeFirstFont(); }

bool FontWarmUp::isDone() { return worker().isDone(); }

} // namespace kit
