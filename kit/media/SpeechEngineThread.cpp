#include "kit/media/SpeechEngineThread.h"

#include "kit/core/BlockQueue.h"
#include "kit/core/Log.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

namespace kit {

namespace {

std::atomic<int> stranded{0};

enum Ending { Running, Ended, LeftBehind };

} // namespace

// What the thread works on; shared with the blocks it runs, so it outlives a thread left behind.
struct SpeechEngineThread::Line {
    std::shared_ptr<SpeechSynthesisBackend> backend;
    std::unique_ptr<SpeechSynthesisChannel> channel; // the engine thread's only
    std::atomic<quint64> answered{0};                // the last call that came back
    std::atomic<int> ending{Running};
};

SpeechEngineThread::SpeechEngineThread(std::shared_ptr<SpeechSynthesisBackend> backend)
    : line(std::make_shared<Line>())
    , thread(new QThread)
    , queue(new BlockQueue)
{
    line->backend = std::move(backend);
    thread->setObjectName(QStringLiteral("SpeechEngine"));
    queue->moveToThread(thread);
    // Connected before the start, so a thread left behind still cleans up after itself.
    QObject::connect(thread, &QThread::finished, queue, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

SpeechEngineThread::~SpeechEngineThread()
{
    send([line = line] {
        if (line->channel) {
            line->channel->stop();
            line->channel.reset();
        }
        if (line->ending.exchange(Ended) == LeftBehind)
            --stranded;
        QThread::currentThread()->quit();
    });
    if (!thread->wait(QDeadlineTimer(kQuitWait))) {
        ++stranded;
        int running = Running;
        if (line->ending.compare_exchange_strong(running, LeftBehind)) {
            qCWarning(lcKit) << "speech: the engine did not let go within" << kQuitWait.count()
                             << "ms; its thread is left behind";
            return; // it deletes itself if it ever finishes
        }
        --stranded; // it ended just now
        thread->wait();
    }
    delete thread;
}

void SpeechEngineThread::post(Call call)
{
    const quint64 number = ++posted;
    QElapsedTimer since;
    since.start();
    unanswered.emplace_back(number, since);
    send([line = line, call = std::move(call), number] {
        if (!line->channel)
            line->channel = line->backend->makeChannel();
        if (line->channel)
            call(*line->backend, *line->channel);
        line->answered.store(number);
    });
}

bool SpeechEngineThread::isStuck(std::chrono::milliseconds patience)
{
    const quint64 answered = line->answered.load();
    while (!unanswered.empty() && unanswered.front().first <= answered)
        unanswered.pop_front();
    return !unanswered.empty() && unanswered.front().second.hasExpired(patience.count());
}

int SpeechEngineThread::leftBehind() { return stranded.load(); }

void SpeechEngineThread::send(std::function<void()> block) { BlockQueue::post(queue, std::move(block)); }

} // namespace kit
