#pragma once
#include <atomic>
#include <functional>

namespace kit {

// The platform's queues on Qt's event loop: the main queue is the application object's thread,
// the global queue is Qt's global thread pool. Callable from any thread.
class Dispatch final {
public:
    using Block = std::function<void()>;

    // Runs the block in a later step of the main event loop.
    static void mainAsync(Block block);
    // Runs the block on the main event loop after `seconds`.
    static void mainAfter(double seconds, Block block);
    // Runs the block on a worker thread of the global pool.
    static void globalAsync(Block block);

    // Ends the global pool's work before the application object goes, with the fonts and the rest
    // of what that work uses: long work gives up at its next look at globalStopping(), and what is
    // running or queued is waited for. Only laying out text looks (nobody will see it now), so a
    // save still queued is written whole. On the main thread; for good. Runs first thing when the
    // QApplication is destroyed, and before that where kit::ApplicationScope goes.
    static void stopGlobal();
    // Whether stopGlobal has begun: long work on the pool looks now and then, and ends early.
    [[nodiscard]] static bool globalStopping() { return stopping.load(std::memory_order_relaxed); }

private:
    // In the header alone: the text layer looks at it without linking the queues.
    static inline std::atomic<bool> stopping{false};
};

} // namespace kit
