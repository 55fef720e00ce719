#pragma once
#include "kit/net/HttpReply.h"
#include "kit/net/NetworkBackend.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace kit {

// The application's HTTP client: its requests run on the GUI thread, through the network module.
// Each request's completion runs exactly once, on the GUI thread, never inside send() itself.
class HttpClient final {
public:
    using Completion = std::function<void(const HttpReply& reply)>;

    // The phone client's default: a request fails after this long without any data moving.
    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{60'000};
    // A request that names no deadline must be answered whole within this many transfer
    // time-outs: a reply trickling in a byte at a time never moves too little to time out.
    static constexpr int kDeadlineTimeouts = 2;
    // The reply body bound of a request that names none: nothing it reads is unbounded.
    static constexpr qint64 kDefaultMaxReplyBytes = 16 * 1024 * 1024;

    [[nodiscard]] static HttpClient& shared();

    // Callable from any thread. An address that is not an absolute http(s) URL fails through
    // the completion, with no request; a reply body over the request's bound fails it too, and
    // so does a reply not whole by the request's deadline.
    void send(HttpRequest request, Completion completion);

    void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout = timeout; }

private:
    HttpClient() = default;
    void sendOnGuiThread(const HttpRequest& request, Completion completion);

    // Requests on their way, GUI thread only; each leaves when it finishes.
    std::map<quint64, std::unique_ptr<HttpExchange>> inFlight;
    quint64 lastExchange = 0;
    std::chrono::milliseconds transferTimeout = kDefaultTransferTimeout;
};

} // namespace kit
