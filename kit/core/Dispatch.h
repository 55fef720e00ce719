#pragma once
#include <atomic>
#include <functional>

namespace kit {

// The platform's queues on Qt's event loop: the main queue is the application object's thread,
// the global queue is Qt's global thread pool, the save queue a pool of its own. Callable from any
// thread.
class Dispatch final {
public:
    using Block = std::function<void()>;

    // Runs the block in a later step of the main event loop.
    static void mainAsync(Block block);
    // Runs the block on the main event loop after `seconds`.
    static void mainAfter(double seconds, Block block);
    // Runs the block on a worker thread of the global pool.
    static void globalAsync(Block block);
    // Runs the block on the save queue: threads of its own that only write files, so that a slow
    // disk holds neither the main thread nor the global pool's work. Blocks may run side by side;
    // each file's order is its writes' places in line (AtomicFile).
    static void saveAsync(Block block);
    // Waits until the save queue has run every block given to it and every file write reserved
    // is done or dropped, those that come meanwhile included: false when `timeoutMs` passed first
    // (a negative one waits however long the disk takes). For the quit, and for tests.
    static bool waitForSaves(int timeoutMs);

    // Ends the global pool's work before the application object goes, with the fonts and the rest
    // of what that work uses: long work gives up at its next look at globalStopping(), and what is
    // running or queued is waited for. Only laying out text looks (nobody will see it now); the save
    // queue is left alone. On the main thread; for good. Runs first thing when the QApplication is
    // destroyed, and before that where kit::ApplicationScope goes.
    static void stopGlobal();
    // Whether stopGlobal has begun: long work on the pool looks now and then, and ends early.
    [[nodiscard]] static bool globalStopping() { return stopping.load(std::memory_order_relaxed); }

private:
    // In the header alone: the text layer looks at it without linking the queues.
    static inline std::atomic<bool> stopping{false};
};

} // namespace kit
