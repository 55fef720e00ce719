/*
 * Runs fontconfig's initialisation on a background thread so the first font does not pay for it,
 * then fills Qt's font family list on that thread once the application reports it is ready. start
 * launches the thread and applicationReady releases its second step. beforeFirstFont blocks until
 * configuration is done, unless no thread was started. The destructor wakes the thread and joins
 * it.
 */
#include "kit/ui/FontWarmUp.h"

#include <QFontDatabase>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace kit {

namespace {

class Worker final {
public:
    ~Worker()
    {
        {
            std::lock_guard lock(mutex);
            // Wakes a thread still waiting for applicationReady so that join cannot hang at exit.
            quitting = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    // fontconfig is in the process already (Qt Gui links it), so it is looked up, not linked.
    void start()
    {
        using Init = int (*)();
        auto* init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
        std::lock_guard lock(mutex);
        // With no FcInit found, or a thread already running, nothing starts; beforeFirstFont then
        // sees started false and does not wait.
        if (!init || thread.joinable())
            return;
        started = true;
        thread = std::thread([this, init] {
            init();
            std::unique_lock lock(mutex);
            configured = true;
            // The atomic flag lets later beforeFirstFont calls return without taking the mutex.
            ready.store(true);
            changed.notify_all();
            changed.wait(lock, [this] { return appReady || quitting; });
            if (quitting)
                return;
            lock.unlock();
            // Qt's font database takes its own lock: a font asked for meanwhile waits for the list.
            (void)QFontDatabase::families();
        });
    }

    void applicationReady()
    {
        {
            std::lock_guard lock(mutex);
            appReady = true;
        }
        changed.notify_all();
    }

    void beforeFirstFont()
    {
        if (ready.load())
            return;
        std::unique_lock lock(mutex);
        // Blocks only while a started thread has not finished FcInit.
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

void FontWarmUp::beforeFirstFont() { worker().beforeFirstFont(); }

} // namespace kit
