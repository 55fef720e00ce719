#pragma once
#include <QObject>
#include <functional>

namespace kit {

// Runs the blocks posted to it, in order, in the event loop of the thread it lives on (the main
// queue on the main thread, an engine's queue on the engine's thread). Post from any thread.
class BlockQueue final : public QObject {
public:
    using Block = std::function<void()>;

    static void post(BlockQueue* queue, Block block);

protected:
    bool event(QEvent* event) override;
};

} // namespace kit
