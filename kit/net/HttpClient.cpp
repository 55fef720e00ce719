/*
 * Checks each request and runs it through NetworkBackend on the GUI thread, keeping every running
 * exchange in inFlight under its own number until its finished notice takes it out and turns it
 * into an HttpReply. send() fills in a default reply bound and posts the rest to the main thread;
 * sendOnGuiThread() refuses a request while quitting, to an unsendable URL or with a control
 * character in a header, gives it a default deadline and starts it.
 */
#include "kit/net/HttpClient.h"

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Termination.h"

#include "kit/net/NetworkBackend.h"

#include <QCoreApplication>

namespace kit {

namespace {

bool isSendable(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

HttpReply replyFrom(HttpExchange& exchange, const HttpRequest& request)
{
    HttpReply out;
    out.request = request;
    out.errorString = exchange.errorString();
    const std::optional<int> status = exchange.statusCode();
    // A body cut short is not a reply: nothing of it is handed on.
    if (!status || exchange.transportFailed())
        return out;
    HttpResponse response;
    response.statusCode = *status;
    response.url = exchange.url();
    response.headers = exchange.headers();
    out.response = std::move(response);
    out.data = exchange.readAll();
    return out;
}

} // namespace

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

void HttpClient::send(HttpRequest request, Completion completion)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcKit) << "HTTP request without an application object; dropped";
        return;
    }
    // A request naming no bound gets kDefaultMaxReplyBytes, 16 MiB.
    if (!request.maxReplyBytes)
        request.maxReplyBytes = kDefaultMaxReplyBytes;
    // Always through the event loop: the completion never runs inside the caller's call.
    Dispatch::mainAsync([this, request = std::move(request), completion = std::move(completion)]() mutable {
        sendOnGuiThread(request, std::move(completion));
    });
}

void HttpClient::sendOnGuiThread(const HttpRequest& request, Completion completion)
{
    // A request refused here fails through its completion, having sent nothing.
    HttpReply refused;
    if (Termination::hasBegun()) {
        // Nothing new goes out once the process is on its way out: it would outlive its window.
        qCDebug(lcKit) << "HTTP request while quitting; not sent";
        refused.request = request;
        refused.errorString = QStringLiteral("the application is quitting");
    } else if (!isSendable(request.url)) {
        qCDebug(lcKit) << "HTTP request to an address that is not a valid URL";
        refused.errorString = QStringLiteral("unsupported URL");
    } else if (holdsControlCharacter(request.headers)) {
        qCDebug(lcKit) << "HTTP request with a control character in a header; refused";
        refused.request = request;
        refused.errorString = QStringLiteral("a header holds a line break or another control character");
    }
    if (!refused.errorString.isEmpty()) {
        completion(refused);
        return;
    }
    HttpRequest bounded = request;
    // With the default 60 s transfer time-out, the deadline is 120 s.
    if (!bounded.deadline)
        bounded.deadline = kDeadlineTimeouts * transferTimeout;
    // Numbers start at 1 and are never reused, so a stale notice finds no entry.
    const quint64 number = ++lastExchange;
    HttpExchange::Notices notices;
    // The request captured is the one as given, without the default deadline, and that is what the
    // reply reports.
    notices.finished = [this, number, request, completion = std::move(completion)] {
        const auto it = inFlight.find(number);
        if (it == inFlight.end())
            return;
        // The entry leaves the map before the completion runs, so a completion that sends again
        // sees no stale entry; the exchange itself goes when this notice returns.
        const std::unique_ptr<HttpExchange> exchange = std::move(it->second);
        inFlight.erase(it);
        completion(replyFrom(*exchange, request));
    };
    inFlight.emplace(number, NetworkBackend::shared()->start(QCoreApplication::instance(), bounded, transferTimeout, std::move(notices)));
}

} // namespace kit
