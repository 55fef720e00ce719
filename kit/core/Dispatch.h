#pragma once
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
};

} // namespace kit
