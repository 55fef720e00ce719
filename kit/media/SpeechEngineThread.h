#pragma once
#include "kit/media/SpeechSynthesisBackend.h"

#include <QElapsedTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QThread;

namespace kit {

class BlockQueue;

// One synthesiser's thread for its speech engine. Every call into the engine (making the
// channel, asking for a voice, speaking, stopping) runs there in the order posted, and the engine
// reports through that thread's event loop, so the main thread never waits on the engine. A
// call that does not come back is the engine hanging; at the end the thread is then left to it
// rather than waited for. Made, used and destroyed on the main thread.
class SpeechEngineThread final {
public:
    // A call into the engine: the backend, and the synthesiser's channel (made by the first call).
    using Call = std::function<void(SpeechSynthesisBackend& backend, SpeechSynthesisChannel& channel)>;

    // How long the end waits for the engine to let go of the thread.
    static constexpr std::chrono::milliseconds kQuitWait{500};

    explicit SpeechEngineThread(std::shared_ptr<SpeechSynthesisBackend> backend);
    // Stops and closes the channel and ends the thread, waiting at most kQuitWait; a thread still
    // inside a call then is left behind, and ends by itself if the engine ever answers.
    ~SpeechEngineThread();
    SpeechEngineThread(const SpeechEngineThread&) = delete;
    SpeechEngineThread& operator=(const SpeechEngineThread&) = delete;

    void post(Call call);
    // Whether a call posted longer than `patience` ago has not come back.
    [[nodiscard]] bool isStuck(std::chrono::milliseconds patience);
    // Engine threads left behind inside a call that has still not come back (process-wide).
    [[nodiscard]] static int leftBehind();

private:
    struct Line;
    void send(std::function<void()> block);

    std::shared_ptr<Line> line;
    QThread* thread = nullptr;
    BlockQueue* queue = nullptr; // lives on the thread
    quint64 posted = 0;
    std::deque<std::pair<quint64, QElapsedTimer>> unanswered; // calls not known to be back, oldest first
};

} // namespace kit
