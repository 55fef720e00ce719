#pragma once
#include "kit/net/EventHandler.h"
#include "kit/net/HttpRequest.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kit {

// A server-sent-events client. It runs on a thread of its own with its own transfer driver and
// reports to its handler there. It never reconnects: a stream that ends or fails stays down.
class EventSource final {
public:
    enum class ConnectionErrorAction { Proceed, ShutDown };
    using ConnectionErrorHandler = std::function<ConnectionErrorAction(const EventSourceError& error)>;

    struct Config final {
        Config(EventHandler* handler, QUrl url)
            : handler(handler)
            , url(std::move(url))
        {
        }
        // Not owned: it must outlive the client, or the client must be stopped before it goes.
        EventHandler* handler;
        QUrl url;
        QByteArray method = "GET";
        HttpHeaders headers;
        QByteArray body;
        // Called once for a status other than 2xx or a transport failure (a stream cut off after
        // it opened included, before its close). Proceed hands the error on to the handler's
        // onError; ShutDown ends the client with nothing more reported, not even the close.
        ConnectionErrorHandler connectionErrorHandler;
        // The stream fails after this long without any byte arriving.
        std::chrono::milliseconds idleTimeout{300'000};
    };

    explicit EventSource(Config config);
    ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    // Opens the stream; only the first call does anything.
    void start();
    // Idempotent and callable from any thread, a callback included. Once it returns no callback
    // runs any more (one already running on the client's thread is waited for, so a callback
    // must not block on the caller's thread).
    void stop();

    struct State; // shared with the client's thread; defined in the source

private:
    std::shared_ptr<State> state;
};

} // namespace kit
