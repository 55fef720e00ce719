#include "kit/net/EventSource.h"

#include "kit/net/EventStreamParser.h"
#include "kit/net/NetworkBackend.h"
#include "kit/core/Log.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace kit {

struct EventSource::State {
    explicit State(Config config)
        : config(std::move(config))
    {
    }

    // Runs a callback unless stopped; stop() waits for one in progress.
    template <typename F> void deliver(F&& callback)
    {
        std::lock_guard lock(deliverMutex);
        if (!stopped.load())
            callback();
    }

    void connectionError(const EventSourceError& error)
    {
        deliver([&] {
            const ConnectionErrorAction action = config.connectionErrorHandler
                ? config.connectionErrorHandler(error)
                : ConnectionErrorAction::Proceed;
            if (action == ConnectionErrorAction::ShutDown) {
                stopped.store(true);
                if (QThread* worker = thread.load())
                    worker->quit();
            } else
                config.handler->onError(error);
        });
    }

    const Config config;
    std::atomic<bool> stopped{false};
    std::atomic<bool> started{false};
    std::recursive_mutex deliverMutex;
    std::atomic<QThread*> thread{nullptr};
};

namespace {

// A server may send comment lines without end: the first few are logged, the rest only counted
// and the count logged when the stream ends.
constexpr int kLoggedComments = 3;
constexpr qsizetype kLoggedCommentLength = 80;

// Lives on the client's thread: the request (its transfer driver a child of this) and the parser.
class Connection final : public QObject {
public:
    explicit Connection(std::shared_ptr<EventSource::State> state)
        : state(std::move(state))
        , parser([this](const QString& type, const MessageEvent& event) {
                     this->state->deliver([&] { this->state->config.handler->onMessage(type, event); });
                 },
                 [this](const QString& comment) {
                     if (++comments <= kLoggedComments)
                         qCDebug(lcKit) << "event stream comment:" << comment.left(kLoggedCommentLength);
                     this->state->deliver([&] { this->state->config.handler->onComment(comment); });
                 })
    {
    }

    ~Connection() override { reportComments(); }

    void open()
    {
        if (state->stopped.load())
            return;
        const auto& config = state->config;
        if (holdsControlCharacter(config.headers)) {
            phase = Phase::Done;
            state->connectionError({0, QStringLiteral("a header holds a line break or another control character")});
            return;
        }
        HttpRequest request{config.url, config.method, config.headers, std::nullopt};
        if (!config.body.isEmpty() || config.method != "GET")
            request.body = config.body;
        HttpExchange::Notices notices;
        notices.headersArrived = [this] { judgeStatus(); };
        notices.bytesArrived = [this] { readAvailable(); };
        notices.finished = [this] { finished(); };
        exchange = NetworkBackend::shared()->start(this, request, config.idleTimeout, std::move(notices));
    }

private:
    enum class Phase { Connecting, Open, Done };

    void judgeStatus()
    {
        if (phase != Phase::Connecting)
            return;
        const std::optional<int> status = exchange->statusCode();
        if (!status)
            return;
        const int code = *status;
        if (code >= 300 && code < 400 && exchange->isRunning())
            return; // a redirect being followed
        if (code >= 200 && code < 300) {
            phase = Phase::Open;
            state->deliver([&] { state->config.handler->onOpened(); });
            return;
        }
        // Nothing of a refused stream is read: its body is dropped with the connection. A proxy's
        // refusal says so, with its reason.
        const QString refusal = exchange->errorString();
        hangUp();
        state->connectionError({code, refusal.isEmpty() ? QStringLiteral("HTTP status %1").arg(code) : refusal});
    }

    void readAvailable()
    {
        judgeStatus();
        if (phase != Phase::Open || state->stopped.load())
            return;
        if (parser.parse(exchange->readAll()))
            return;
        hangUp();
        state->connectionError({0, QStringLiteral("an event stream line or event went over its bound")});
    }

    void finished()
    {
        judgeStatus();
        if (phase == Phase::Done)
            return;
        const bool wasOpen = phase == Phase::Open;
        if (wasOpen)
            readAvailable();
        if (phase == Phase::Done)
            return;
        phase = Phase::Done;
        reportComments();
        // A stream cut off (a dropped connection, the idle time-out) is a connection error, told
        // before the close: a handler that shuts down hears no close, so it never takes the cut
        // for a clean end. Only a response that ended by itself is a close alone.
        const QString error = exchange->errorString();
        // Gone at once: its connection too, whatever the client is told to do next.
        exchange.reset();
        if (!error.isEmpty())
            state->connectionError({0, error});
        else if (!wasOpen)
            state->connectionError({0, QStringLiteral("the stream ended before it opened")});
        if (wasOpen)
            state->deliver([&] { state->config.handler->onClosed(); });
    }

    // Ends the request at once (no more notices); called from the exchange's own notices too.
    void hangUp()
    {
        phase = Phase::Done;
        exchange.reset();
        reportComments();
    }

    // Once, when the stream ends (or the client goes first).
    void reportComments()
    {
        if (!std::exchange(commentsReported, true) && comments > kLoggedComments)
            qCDebug(lcKit) << "event stream ended after" << comments << "comment lines";
    }

    std::shared_ptr<EventSource::State> state;
    EventStreamParser parser;
    std::unique_ptr<HttpExchange> exchange;
    Phase phase = Phase::Connecting;
    qint64 comments = 0;
    bool commentsReported = false;
};

} // namespace

EventSource::EventSource(Config config)
    : state(std::make_shared<State>(std::move(config)))
{
}

EventSource::~EventSource()
{
    stop();
    QThread* thread = state->thread.load();
    if (!thread)
        return;
    if (QThread::currentThread() != thread) {
        thread->wait();
        delete thread;
    } else {
        // Destroyed from one of its own callbacks: the thread cannot join itself.
        std::thread([thread] {
            thread->wait();
            delete thread;
        }).detach();
    }
}

void EventSource::start()
{
    if (state->started.exchange(true) || state->stopped.load())
        return;
    if (!state->config.handler) {
        qCWarning(lcKit) << "event source without a handler; not started";
        return;
    }
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("EventSource"));
    auto* connection = new Connection(state);
    connection->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, connection, &QObject::deleteLater);
    // Opened by the new thread as it starts: starting a thread orders what was done before it.
    QObject::connect(thread, &QThread::started, connection, [connection] { connection->open(); }, Qt::DirectConnection);
    state->thread.store(thread);
    thread->start();
}

void EventSource::stop()
{
    state->stopped.store(true);
    // Waits for a callback in progress on the client's thread (re-entrant for stop() from one).
    { std::lock_guard lock(state->deliverMutex); }
    if (QThread* thread = state->thread.load())
        thread->quit();
}

} // namespace kit
