#include "tools/devserver/DevServer.h"

#include "kit/core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devserver {

namespace {
Q_LOGGING_CATEGORY(lcDevServer, "talqo.devserver")

const auto kAppId = QStringLiteral("1875320964");
// Slice used by pause and by held streams when checking stopping.
constexpr int kSleepSliceMs = 10;

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Tests the CJK Unified Ideographs block and its Extension A; one such character anywhere is
// enough.
bool containsChinese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF))
            return true;
    }
    return false;
}

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr qsizetype kHeaderBudget = 64 * 1024;  // request line and headers
constexpr Milliseconds kPollSlice{50};          // how soon a blocked worker notices stop()
constexpr Milliseconds kLinger{1000};           // to drain a refused body so its sender reads the answer
// Set by a handler, on the connection's worker, when it answers before reading the whole body.
thread_local bool tBodyLeftUnread = false;
// Set by a reply that ends its connection with a reset (Reply::resetConnection).
thread_local bool tResetConnection = false;

constexpr qint64 kCompactAtBytes = 64 * 1024;    // the least journal that is folded into the snapshot

// One connection's socket, read under a deadline for the whole request and a byte budget, so that a
// client trickling bytes or sending headers without end cannot keep a worker.
class DeadlineStream final : public httplib::Stream {
public:
    // The deadline covers the whole request from the moment the connection was taken, not each
    // read; listening is the server's socket, watched to notice a stop.
    DeadlineStream(int socket, Clock::time_point deadline, qsizetype budget, Milliseconds writeTimeout,
                   const std::atomic<::socket_t>& listening)
        : fd(socket), deadline(deadline), budget(budget), writeTimeout(writeTimeout), listening(listening)
    {
    }

    // Bytes already buffered count as readable without polling.
    bool is_readable() const override { return start < end || wait(POLLIN, deadline); }
    bool is_writable() const override { return wait(POLLOUT, Clock::now() + writeTimeout); }

    ssize_t read(char* ptr, size_t size) override
    {
        // The buffer is refilled only when empty, and never with more than the budget left: with
        // 100 bytes left, one recv takes at most 100 even if the buffer is larger.
        if (start == end) {
            // A spent budget or a passed deadline reads as a failure, which ends the request.
            if (budget <= 0 || !wait(POLLIN, deadline))
                return -1;
            const ssize_t n = ::recv(fd, buffer, std::min<size_t>(sizeof buffer, size_t(budget)), 0);
            // 0 when the peer closed, negative on error; both go back to httplib as they are.
            if (n <= 0)
                return n;
            budget -= n;
            start = 0;
            end = size_t(n);
        }
        const size_t n = std::min(size, end - start);
        std::memcpy(ptr, buffer + start, n);
        start += n;
        return ssize_t(n);
    }

    // The wait gives up after the write timeout, and MSG_NOSIGNAL keeps a vanished peer from
    // raising SIGPIPE.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(fd, ptr, size, MSG_NOSIGNAL);
    }

    // Both queries share address, passing getpeername or getsockname as the function to call.
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    ::socket_t socket() const override { return fd; }

    // True once the budget reached zero, so the request may still have bytes on the way.
    [[nodiscard]] bool overBudget() const { return budget <= 0; }

private:
    // Waits in slices so that a stopped server frees its workers at once.
    bool wait(short events, Clock::time_point until) const
    {
        // An invalid listening socket means the server has stopped listening, which ends every
        // wait within one 50 ms slice.
        for (;;) {
            if (listening.load() == INVALID_SOCKET)
                return false;
            const auto left = std::chrono::duration_cast<Milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, int(std::min(left, kPollSlice).count()));
            if (ready > 0)
                return true;
            // EINTR retries; any other poll error gives up.
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    // Only IPv4 addresses are reported; otherwise ip and port are left untouched.
    void address(int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (query(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0 || storage.ss_family != AF_INET)
            return;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    const int fd;
    const Clock::time_point deadline;
    qsizetype budget;
    const Milliseconds writeTimeout;
    const std::atomic<::socket_t>& listening;
    // Together with start and end, buffer holds received bytes in [start, end) that httplib has
    // not yet taken.
    char buffer[CPPHTTPLIB_RECV_BUFSIZ];
    size_t start = 0;
    size_t end = 0;
};

// cpp-httplib's server with each connection read through a DeadlineStream. One request per
// connection: stop() never waits on an idle keep-alive connection.
class Server final : public httplib::Server {
public:
    // The byte budget covers the headers plus twice the body limit, e.g. a 1 MiB limit allows 64
    // KiB plus 2 MiB, so a body within the limit is not cut off by chunk framing.
    Server(Milliseconds readDeadline, qsizetype maxBodyBytes)
        : readDeadline(readDeadline), budget(kHeaderBudget + 2 * maxBodyBytes) // room for chunk framing
    {
    }

    // Many clients connecting at once wait in the queue instead of having their connections dropped.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    // Replaces httplib's per-connection loop: the thread-locals are reset first because pool
    // threads serve many connections in turn, and then one request is processed with the
    // connection marked to close.
    bool process_and_close_socket(::socket_t sock) override
    {
        DeadlineStream stream(sock, Clock::now() + readDeadline, budget,
                              std::chrono::seconds(write_timeout_sec_) + Milliseconds(write_timeout_usec_ / 1000),
                              svr_sock_);
        bool closed = false;
        tBodyLeftUnread = false;
        tResetConnection = false;
        const bool answered = process_request(stream, true, closed, [](httplib::Request&) {});
        // A zero linger time makes close() send a reset instead of an orderly end.
        if (tResetConnection) {
            // No orderly end: the client's next read finds the connection reset.
            const linger abort{1, 0};
            ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(sock);
            return answered;
        }
        ::shutdown(sock, SHUT_WR);
        // Draining happens only when an answer was sent and request bytes may still be arriving,
        // as after a 413.
        if (answered && (tBodyLeftUnread || stream.overBudget()))
            lingerOn(sock);
        ::close(sock);
        return answered;
    }

    // A request refused before it was read is still arriving: closing now would reset the connection
    // and lose the answer, so read it away until its sender closes, for a moment at most.
    static void lingerOn(int sock)
    {
        // Stops at the first recv that reports close or error, on a poll error, or after kLinger,
        // whichever comes first.
        const auto until = Clock::now() + kLinger;
        char sink[16384];
        while (Clock::now() < until) {
            pollfd entry{sock, POLLIN, 0};
            if (::poll(&entry, 1, int(kPollSlice.count())) < 0)
                return;
            if (entry.revents != 0 && ::recv(sock, sink, sizeof sink, MSG_DONTWAIT) <= 0)
                return;
        }
    }

    const Milliseconds readDeadline;
    const qsizetype budget;
};

// Collapses whitespace and cuts to 60 characters plus an ellipsis, so a 70-character message keeps
// its first 60.
QString shortened(const QString& text)
{
    constexpr int kQuoteLength = 60;
    const QString simple = text.simplified();
    return simple.size() <= kQuoteLength ? simple : simple.left(kQuoteLength) + QChar(0x2026);
}

} // namespace

QString RecordedRequest::queryValue(const QString& key) const
{
    // Returns the first value for the key, or an empty string when the key is absent.
    for (const auto& [name, value] : query) {
        if (name == key)
            return value;
    }
    return {};
}

struct DevServer::Impl {
    using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

    // loadStore runs before any route exists; its failure only sets storeError, which start()
    // turns into its own error.
    explicit Impl(Settings s)
        : settings(std::move(s))
        , server(Milliseconds(settings.readDeadlineMs), settings.maxBodyBytes)
    {
        loadStore();
        // Routes match the request path exactly, with the query already split off, so
        // "/user/login?x=1" still reaches login.
        routes = {
            {"/oauth/2.0/token", [this](const auto& r, auto& res) { token(r, res); }},
            {"/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant", [this](const auto& r, auto& res) { chat(r, res); }},
            {"/api/insertUser", [this](const auto& r, auto& res) { insertUser(r, res); }},
            {"/api/editUserInfo", [this](const auto& r, auto& res) { editUserInfo(r, res); }},
            {"/api/getApplyInfo", [this](const auto& r, auto& res) { getApplyInfo(r, res); }},
            {"/index.php", [this](const auto& r, auto& res) { legacy(r, res); }},
            {"/user/login", [this](const auto& r, auto& res) { login(r, res); }},
            {"/chat/streaming_completion/translator", [this](const auto& r, auto& res) { translator(r, res); }},
            {"/html/about/privacy_policy.html", [](const auto&, auto& res) { page(res, "Privacy policy"); }},
            {"/html/about/user_protocol.html", [](const auto&, auto& res) { page(res, "User agreement"); }},
            // A stand-in of the store's page of the application (its review link adds a query).
            {"/app/id1875320964", [](const auto&, auto& res) { page(res, "Talqo in the store"); }},
        };
        // GET bodies are taken as httplib read them, while POST goes through a content reader so
        // receive decides how much of the body is read.
        server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, req.body, res); });
        server.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            receive(req, res, read);
        });
        // One request per connection, matching Server, which closes each connection after its
        // request.
        server.set_keep_alive_max_count(1);
        // At least one worker, even when the setting is zero or negative.
        const auto workers = size_t(std::max(1, settings.workers));
        server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    }

    // --- plumbing ---------------------------------------------------------------------------

    // Reads a POST body within the size limit. A POST with neither a length nor chunks has an empty
    // body (HTTP/1.1), not one that lasts until the connection closes.
    void receive(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read)
    {
        // A negative maximum becomes 0, so any non-empty body is too large.
        const auto limit = size_t(std::max<qsizetype>(0, settings.maxBodyBytes));
        // Compared without regard to case, so "Chunked" counts too.
        const bool chunked = ::strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
        std::string body;
        if (req.is_multipart_form_data()) {
            reply(res, {{"error", "multipart bodies are not served here"}}, 415);
            return;
        }
        // A declared length is checked before any body byte is read: strtoull accepts a leading
        // minus by wrapping it, so that and any trailing text are refused, and a length over the
        // limit gets 413 at once.
        if (!chunked && req.has_header("Content-Length")) {
            const std::string declared = req.get_header_value("Content-Length");
            char* rest = nullptr;
            const unsigned long long length = std::strtoull(declared.c_str(), &rest, 10);
            if (declared.empty() || *rest != '\0' || declared[0] == '-') {
                reply(res, {{"error", "bad Content-Length"}}, 400);
                return;
            }
            if (length > limit) {
                tooLarge(res);
                return;
            }
        }
        // The callback stops the read as soon as the total would pass the limit, e.g. with a limit
        // of 10, 8 bytes held and 4 more arriving.
        if (chunked || req.has_header("Content-Length")) {
            bool overLimit = false;
            const bool complete = read([&](const char* data, size_t size) {
                overLimit = body.size() + size > limit;
                if (!overLimit)
                    body.append(data, size);
                return !overLimit;
            });
            if (overLimit) {
                tooLarge(res);
                return;
            }
            // A read that ended early without passing the limit means the sender stopped short.
            if (!complete) {
                reply(res, {{"error", "incomplete body"}}, 400);
                return;
            }
        }
        dispatch(req, body, res);
    }

    // The flag tells process_and_close_socket to drain the rest of the body so the client can read
    // the 413.
    static void tooLarge(httplib::Response& res)
    {
        tBodyLeftUnread = true;
        reply(res, {{"error", "request body too large"}}, 413);
    }

    void dispatch(const httplib::Request& req, const std::string& body, httplib::Response& res)
    {
        // The query is fully decoded from the target, header names are lower-cased, and json is
        // set only when the body parses as an object or array.
        RecordedRequest recorded;
        recorded.method = QString::fromStdString(req.method);
        recorded.path = QString::fromStdString(req.path);
        const auto queryStart = req.target.find('?');
        if (queryStart != std::string::npos) {
            const QUrlQuery query(QString::fromStdString(req.target.substr(queryStart + 1)));
            recorded.query = query.queryItems(QUrl::FullyDecoded);
        }
        for (const auto& [name, value] : req.headers)
            recorded.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        recorded.body = QByteArray::fromStdString(body);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(recorded.body, &error);
        if (error.error == QJsonParseError::NoError)
            recorded.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());

        // The scripted reply is copied out under the lock and applied after it is released, since
        // apply can sleep or stream for a long time.
        std::optional<Reply> scripted;
        {
            std::lock_guard lock(mutex);
            if (settings.recordRequests)
                recordedRequests.append(recorded);
            // A scripted reply for the path takes precedence over the built-in route.
            const auto it = replies.find(recorded.path);
            if (it != replies.end())
                scripted = it->second;
        }
        if (scripted) {
            apply(*scripted, res);
            return;
        }
        const auto route = routes.find(recorded.path);
        if (route == routes.end()) {
            res.status = 404;
            res.set_content(json({{"error", "not found"}}).toStdString(), "application/json");
            return;
        }
        route->second(recorded, res);
    }

    // Sleeps in slices so that stop() is never held up.
    bool pause(int ms) const
    {
        // Each slice is at most 10 ms, and stopping is checked before each, so a stop ends the
        // pause within one slice.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (stopping.load())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kSleepSliceMs)));
        }
        return !stopping.load();
    }

    void apply(const Reply& reply, httplib::Response& res)
    {
        // A delay cut short by stop() leaves the response unset.
        if (reply.delayMs > 0 && !pause(reply.delayMs))
            return;
        res.status = reply.status;
        // One behaviour applies, in this order: an event stream, a flood, a reset, a cut
        // connection, or the plain body.
        if (reply.events) {
            stream(res, *reply.events, reply.eventIntervalMs, reply.dropConnection, reply.holdOpen, reply.flood,
                   reply.resetConnection);
            return;
        }
        if (reply.flood) {
            floodBody(res, reply.body, reply.contentType, *reply.flood);
            return;
        }
        const std::string body = reply.body.toStdString();
        if (reply.resetConnection) {
            // Chunked, so no declared length tells the client that the body fell short.
            res.set_chunked_content_provider(reply.contentType.toStdString(), [body](size_t, httplib::DataSink& sink) {
                // Half the body is sent, then the thread-local flag asks process_and_close_socket
                // for an abortive close, and returning false ends the response.
                sink.write(body.data(), body.size() / 2);
                tResetConnection = true;
                return false;
            });
            return;
        }
        if (reply.dropConnection) {
            // Promise more than is sent, send half, and close.
            res.set_content_provider(body.size() + 64, reply.contentType.toStdString(),
                                     [body](size_t, size_t, httplib::DataSink& sink) {
                                         // A 100-byte body, for example, declares 164 bytes and
                                         // sends 50 before the provider gives up.
                                         sink.write(body.data(), body.size() / 2);
                                         return false;
                                     });
            return;
        }
        res.set_content(body, reply.contentType.toStdString());
    }

    void stream(httplib::Response& res, QList<QByteArray> chunks, int intervalMs, bool drop, bool hold = false,
                std::optional<Reply::Flood> flood = std::nullopt, bool reset = false)
    {
        res.set_header("Cache-Control", "no-cache");
        // Captures everything by value, so the provider can run after this call has returned.
        auto provider = [this, chunks, intervalMs, drop, hold, flood, reset](size_t, httplib::DataSink& sink) {
            // Counted however the stream ends.
            const std::shared_ptr<void> ended(nullptr, [this](void*) { finishedStreamCount.fetch_add(1); });
            const auto first = std::chrono::steady_clock::now();
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                // The interval falls between chunks only: the first is written at once, and a stop
                // during a wait ends the stream.
                if (i > 0 && intervalMs > 0 && !pause(intervalMs))
                    return false;
                if (!sink.write(chunks[i].constData(), size_t(chunks[i].size())))
                    return false;
            }
            if (flood && !writeFlood(sink, *flood))
                return false;
            // Records how long the writes took, from just before the first chunk to the end of any
            // flood.
            lastStreamSendNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - first).count());
            if (hold) {
                // Holds until releaseHeldStreams changes the generation or the server stops, then
                // ends without done().
                const int generation = heldGeneration.load();
                while (!stopping.load() && heldGeneration.load() == generation)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kSleepSliceMs));
                return false;
            }
            // A drop or a reset also ends without done(), so the client never sees a clean end of
            // stream.
            if (drop)
                return false;
            if (reset) {
                tResetConnection = true;
                return false;
            }
            sink.done();
            return true;
        };
        if (!drop) {
            res.set_chunked_content_provider("text/event-stream", provider);
            return;
        }
        // A dropped stream promises more than it sends: a client cannot mistake the cut for a
        // clean end (a chunked stream cut between chunks can pass for one).
        qsizetype total = 0;
        // Declares 64 bytes more than the chunks together, so two 10-byte chunks declare 84.
        for (const QByteArray& chunk : chunks)
            total += chunk.size();
        res.set_content_provider(size_t(total) + 64, "text/event-stream",
                                 [provider](size_t offset, size_t, httplib::DataSink& sink) { return provider(offset, sink); });
    }

    void floodBody(httplib::Response& res, const QByteArray& body, QByteArray contentType, const Reply::Flood& flood)
    {
        // Sent as it is: the server compresses only bare JSON and text types, and a compressed
        // flood would reach the client as a trickle.
        if (!contentType.contains(';'))
            contentType += "; charset=utf-8";
        // The ended guard counts the flood as a finished stream whether it completes or fails.
        const auto provide = [this, body, flood](httplib::DataSink& sink) {
            const std::shared_ptr<void> ended(nullptr, [this](void*) { finishedStreamCount.fetch_add(1); });
            return (body.isEmpty() || sink.write(body.constData(), size_t(body.size()))) && writeFlood(sink, flood);
        };
        if (flood.declareLength) {
            // An endless flood, with negative bytes, declares only the body and tail.
            const auto length = size_t(body.size() + std::max<qint64>(0, flood.bytes) + flood.tail.size());
            res.set_content_provider(length, contentType.toStdString(),
                                     [provide](size_t, size_t, httplib::DataSink& sink) { return provide(sink); });
            return;
        }
        res.set_chunked_content_provider(contentType.toStdString(), [provide](size_t, httplib::DataSink& sink) {
            if (!provide(sink))
                return false;
            sink.done();
            return true;
        });
    }

    // Writes the flood; false when the client hung up (or the server stops) first. The pattern is
    // repeated into one large piece, so that the writes are few whatever its size.
    bool writeFlood(httplib::DataSink& sink, const Reply::Flood& flood)
    {
        // With a 3-byte pattern the piece holds 21845 repeats, 65535 bytes; a pattern longer than
        // 64 KiB is used once.
        constexpr qsizetype kPieceBytes = 64 * 1024;
        const QByteArray pattern = flood.pattern.isEmpty() ? QByteArray(1, 'x') : flood.pattern;
        const QByteArray piece = pattern.repeated(std::max<qsizetype>(1, kPieceBytes / pattern.size()));
        qint64 sent = 0;
        // Negative bytes flood until a write fails or the server stops; otherwise the last piece
        // is trimmed, so 100000 bytes with the 65535-byte piece go as 65535 then 34465.
        while (flood.bytes < 0 || sent < flood.bytes) {
            const qint64 size = flood.bytes < 0 ? piece.size() : std::min<qint64>(piece.size(), flood.bytes - sent);
            if (stopping.load() || !sink.write(piece.constData(), size_t(size)))
                return false;
            sent += size;
        }
        return flood.tail.isEmpty() || sink.write(flood.tail.constData(), size_t(flood.tail.size()));
    }

    // The status defaults to 200, which the chat and user handlers also use when the error code is
    // in the body.
    static void reply(httplib::Response& res, const QJsonObject& object, int status = 200)
    {
        res.status = status;
        res.set_content(json(object).toStdString(), "application/json");
    }

    static void page(httplib::Response& res, const char* title)
    {
        const std::string html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title
            + "</title></head><body><h1>" + title
            + "</h1><p>This page is served by the Talqo development server.</p></body></html>";
        res.set_content(html, "text/html; charset=utf-8");
    }

    // --- AI service ---------------------------------------------------------------------------

    void token(const RecordedRequest& r, httplib::Response& res)
    {
        // Credentials come from the query string, not the body.
        if (r.queryValue(QStringLiteral("grant_type")) != QLatin1String("client_credentials")) {
            reply(res, {{"error", "unsupported_grant_type"}, {"error_description", "unsupported grant type"}}, 400);
            return;
        }
        if (r.queryValue(QStringLiteral("client_id")) != settings.clientId
            || r.queryValue(QStringLiteral("client_secret")) != settings.clientSecret) {
            reply(res, {{"error", "invalid_client"}, {"error_description", "unknown client id or secret"}}, 401);
            return;
        }
        // Tokens live only in memory, so a restarted server knows none of them.
        const QString accessToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            std::lock_guard lock(mutex);
            tokens.insert(accessToken);
        }
        reply(res, {{"access_token", accessToken}, {"expires_in", 2592000}, {"scope", "dev"}});
    }

    void chat(const RecordedRequest& r, httplib::Response& res)
    {
        bool known = false;
        {
            std::lock_guard lock(mutex);
            known = tokens.count(r.queryValue(QStringLiteral("access_token"))) > 0;
        }
        if (!known) {
            // An unknown token is reported with HTTP 200 and an error code in the body.
            reply(res, {{"error_code", 111}, {"error_msg", "Access token invalid or no longer valid"}});
            return;
        }
        const QJsonArray messages = r.json.toObject().value(QLatin1String("messages")).toArray();
        // An empty messages array yields an empty object, which fails the role check below.
        const QJsonObject last = messages.isEmpty() ? QJsonObject() : messages.last().toObject();
        if (last.value(QLatin1String("role")).toString() != QLatin1String("user")
            || !last.value(QLatin1String("content")).isString()) {
            reply(res, {{"error_code", 336003}, {"error_msg", "the last message must come from the user"}});
            return;
        }
        reply(res, {{"id", "as-dev"},
                    {"object", "chat.completion"},
                    {"result", chatReply(last.value(QLatin1String("content")).toString())},
                    {"is_truncated", false},
                    {"need_clear_history", false}});
    }

    // --- user-record back end ------------------------------------------------------------------

    static bool hasAppId(const RecordedRequest& r)
    {
        const QJsonValue appId = r.json.toObject().value(QLatin1String("app_id"));
        return appId.isString() && appId.toString() == kAppId;
    }

    void insertUser(const RecordedRequest& r, httplib::Response& res)
    {
        if (!hasAppId(r)) {
            reply(res, {{"code", 400}, {"msg", "app_id missing or wrong"}});
            return;
        }
        const QJsonObject body = r.json.toObject();
        // Only old_uid and phone are stored, and each must fit maxFieldBytes.
        if (!fieldsFit(body, {"old_uid", "phone"})) {
            fieldTooLarge(res);
            return;
        }
        qint64 id = 0;
        {
            std::lock_guard lock(mutex);
            QJsonObject user{{"id", nextId}};
            for (const char* key : {"old_uid", "phone"}) {
                if (body.contains(QLatin1String(key)))
                    user.insert(QLatin1String(key), body.value(QLatin1String(key)));
            }
            // An id is given out only once it is stored: after a restart it is never given again.
            if (keep({{"user", user}})) {
                id = nextId++;
                users.insert(QString::number(id), user);
            }
        }
        // id stays 0 when the journal refused the change, since issued ids start at 1.
        if (id == 0) {
            notSaved(res);
            return;
        }
        reply(res, {{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"id", id}}}});
    }

    void editUserInfo(const RecordedRequest& r, httplib::Response& res)
    {
        const QJsonObject body = r.json.toObject();
        // A missing uid reads as an empty string, which matches no user and gets 404.
        const QString uid = body.value(QLatin1String("uid")).toString();
        if (!hasAppId(r) || !body.value(QLatin1String("phone")).isString()) {
            reply(res, {{"code", 400}, {"msg", "uid, phone and app_id are required"}});
            return;
        }
        if (!fieldsFit(body, {"phone"})) {
            fieldTooLarge(res);
            return;
        }
        // The lock is held to the end so the check, the journal line and the map update happen as
        // one step.
        std::lock_guard lock(mutex);
        if (!users.contains(uid)) {
            reply(res, {{"code", 404}, {"msg", "no such user"}});
            return;
        }
        QJsonObject user = users.value(uid).toObject();
        user.insert(QLatin1String("phone"), body.value(QLatin1String("phone")));
        // The change is journaled before the map is updated, so memory never holds an edit the
        // store lacks.
        if (!keep({{"user", user}})) {
            notSaved(res);
            return;
        }
        users.insert(uid, user);
        reply(res, {{"code", 200}, {"msg", "success"}});
    }

    // Stored fields are capped: one huge field would weigh on every later read and compaction.
    bool fieldsFit(const QJsonObject& body, std::initializer_list<const char*> keys) const
    {
        for (const char* key : keys) {
            const QJsonValue value = body.value(QLatin1String(key));
            // Strings count their UTF-8 bytes, so "abc" is 3; other values count their compact
            // JSON inside {"v": ...}.
            const qsizetype size = value.isString() ? value.toString().toUtf8().size()
                                                    : json(QJsonObject{{"v", value}}).size();
            if (size > settings.maxFieldBytes)
                return false;
        }
        return true;
    }

    static void fieldTooLarge(httplib::Response& res) { reply(res, {{"code", 413}, {"msg", "a field is too large"}}, 413); }
    static void notSaved(httplib::Response& res) { reply(res, {{"code", 500}, {"msg", "the record could not be saved"}}, 500); }

    void getApplyInfo(const RecordedRequest& r, httplib::Response& res)
    {
        if (!hasAppId(r)) {
            reply(res, {{"code", 400}, {"msg", "app_id missing or wrong"}});
            return;
        }
        reply(res, {{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"filing_num", settings.filingNumber}}}});
    }

    void legacy(const RecordedRequest& r, httplib::Response& res)
    {
        // Only one value of the s query parameter is served.
        if (r.queryValue(QStringLiteral("s")) != QLatin1String("/api/xuser/getOriginalInfo")) {
            reply(res, {{"code", 404}, {"msg", "unknown action"}}, 404);
            return;
        }
        const QString oldUid = r.json.toObject().value(QLatin1String("old_uid")).toString();
        std::lock_guard lock(mutex);
        // legacyUsers is filled only from the snapshot at load; no handler here adds to it.
        if (!legacyUsers.contains(oldUid)) {
            reply(res, {{"code", 404}, {"msg", "no such account"}});
            return;
        }
        const QJsonValue phone = legacyUsers.value(oldUid).toObject().value(QLatin1String("phone"));
        reply(res, {{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"phone", phone.toString()}}}});
    }

    // --- streaming back end --------------------------------------------------------------------

    void login(const RecordedRequest&, httplib::Response& res)
    {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            std::lock_guard lock(mutex);
            // The session is journaled before it is accepted, so a failed write gives 500 and no
            // uuid.
            if (!keep({{"session", uuid}})) {
                notSaved(res);
                return;
            }
            sessions.append(uuid);
        }
        reply(res, {{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"uuid", uuid}}}});
    }

    void translator(const RecordedRequest& r, httplib::Response& res)
    {
        // The header must equal a session uuid from login or a user id as stored in users.
        const QString authorization = QString::fromUtf8(r.header("authorization"));
        bool known = false;
        {
            std::lock_guard lock(mutex);
            known = !authorization.isEmpty() && (sessions.contains(authorization) || users.contains(authorization));
        }
        if (!known) {
            reply(res, {{"errno", 401}, {"msg", "unauthorized"}}, 401);
            return;
        }
        const QJsonObject body = r.json.toObject();
        const QJsonValue content = body.value(QLatin1String("content"));
        const QJsonValue language = body.value(QLatin1String("lang"));
        if (!content.isString() || !language.isString()) {
            reply(res, {{"errno", 400}, {"msg", "content and lang are required"}}, 400);
            return;
        }
        const QString text = translation(content.toString(), language.toString());
        QList<QByteArray> chunks;
        // Splits the text into pieces of streamPieceLength characters: "[en] hello" with 4 gives
        // "[en]", " hel" and "lo", followed by the [DONE] event.
        for (qsizetype i = 0; i < text.size(); i += settings.streamPieceLength)
            chunks.append(event(text.mid(i, settings.streamPieceLength)));
        chunks.append(event(QStringLiteral("[DONE]")));
        stream(res, chunks, settings.streamIntervalMs, false);
    }

    static QByteArray event(const QString& piece)
    {
        // One server-sent event: a data line holding the JSON and a blank line ending it.
        return "data: " + json({{"errno", 200}, {"data", piece}}) + "\n\n";
    }

    // --- the user store ------------------------------------------------------------------------
    //
    // users.json is a snapshot; every change since is one JSON line appended to users.journal, so a
    // change costs the same however many users there are. When the journal outgrows the snapshot it
    // is folded into a new snapshot, written whole and renamed into place, and then emptied; a stop
    // between the two only replays changes that are already in the snapshot. A store that does not
    // read back whole is refused rather than started afresh: fresh ids would repeat issued ones.

    QString storePath() const
    {
        // An empty data directory keeps the store in memory only; keep and saveStore then do
        // nothing and report success.
        return settings.dataDirectory.isEmpty() ? QString() : settings.dataDirectory + QStringLiteral("/users.json");
    }
    QString journalPath() const { return settings.dataDirectory + QStringLiteral("/users.journal"); }

    bool refuse(const QString& path, const QString& reason)
    {
        // Only records the reason and returns false, so callers can return refuse(...) directly.
        storeError = QStringLiteral("%1 is damaged (%2); it is left as it is: repair it or move it aside")
                         .arg(QDir::toNativeSeparators(path), reason);
        return false;
    }

    bool loadStore()
    {
        if (storePath().isEmpty())
            return true;
        QFile file(storePath());
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                return refuse(storePath(), file.errorString());
            const QByteArray text = file.readAll();
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(text, &error);
            // Any parse error refuses the store, naming the error and its byte offset.
            if (error.error != QJsonParseError::NoError)
                return refuse(storePath(), QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
            const QJsonObject root = document.object();
            const QJsonValue next = root.value(QLatin1String("nextId"));
            const auto isOr = [&root](const char* key, QJsonValue::Type type) {
                const QJsonValue value = root.value(QLatin1String(key));
                return value.isUndefined() || value.type() == type;
            };
            // nextId, if present, must be at least 1, and users, legacyUsers and sessions may each
            // be absent but not of another type; a document that is not an object is refused too.
            if (!document.isObject() || !(next.isUndefined() || next.toInteger(0) >= 1)
                || !isOr("users", QJsonValue::Object) || !isOr("legacyUsers", QJsonValue::Object)
                || !isOr("sessions", QJsonValue::Array))
                return refuse(storePath(), QStringLiteral("not a user store"));
            nextId = next.toInteger(1);
            users = root.value(QLatin1String("users")).toObject();
            legacyUsers = root.value(QLatin1String("legacyUsers")).toObject();
            for (const QJsonValue& session : root.value(QLatin1String("sessions")).toArray())
                sessions.append(session.toString());
            // The snapshot's size sets the compaction threshold used by keep.
            snapshotBytes = text.size();
        }
        if (!replayJournal())
            return false;
        // User keys raise nextId past the largest stored id, so users 3 and 9 give at least 10.
        for (auto it = users.constBegin(); it != users.constEnd(); ++it)
            nextId = std::max(nextId, it.key().toLongLong() + 1);
        // A journal left from the last run is folded into a fresh snapshot at once.
        if (journalBytes > 0)
            saveStore();
        return true;
    }

    bool replayJournal()
    {
        QFile file(journalPath());
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly))
            return refuse(journalPath(), file.errorString());
        QByteArray text = file.readAll();
        // A last line without its end was cut off while being written; its change was never answered.
        text.truncate(text.lastIndexOf('\n') + 1);
        // Duplicate session lines, as after a snapshot whose journal was not emptied, are added
        // once.
        QSet<QString> knownSessions(sessions.cbegin(), sessions.cend());
        qsizetype lineNumber = 0;
        for (const QByteArray& line : text.split('\n')) {
            ++lineNumber;
            if (line.isEmpty())
                continue;
            const QJsonObject change = QJsonDocument::fromJson(line).object();
            const QJsonObject user = change.value(QLatin1String("user")).toObject();
            const QJsonValue session = change.value(QLatin1String("session"));
            const qint64 id = user.value(QLatin1String("id")).toInteger(0);
            // A user line replaces any earlier record with that id, so later edits win.
            if (id >= 1) {
                users.insert(QString::number(id), user);
                nextId = std::max(nextId, id + 1);
            } else if (session.isString()) {
                if (!knownSessions.contains(session.toString())) {
                    knownSessions.insert(session.toString());
                    sessions.append(session.toString());
                }
            } else {
                return refuse(journalPath(), QStringLiteral("line %1 is not a change").arg(lineNumber));
            }
        }
        // journalBytes covers whole lines only; keep later resizes the file to it, dropping the
        // cut-off tail.
        journalBytes = text.size();
        return true;
    }

    // Appends one change; false when it could not be stored. Called with the mutex held.
    bool keep(const QJsonObject& change)
    {
        if (storePath().isEmpty())
            return true;
        // The journal is opened on first use and then stays open; once journalBroken is set
        // nothing more is stored.
        if (!journal.isOpen()) {
            journal.setFileName(journalPath());
            // The resize drops a cut-off last line, which the next line would otherwise extend.
            if (journalBroken || !QDir().mkpath(settings.dataDirectory)
                || !journal.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !journal.resize(journalBytes)
                || !journal.seek(journalBytes)) {
                journal.close();
                return false;
            }
        }
        const QByteArray line = json(change) + '\n';
        if (journal.write(line) != line.size()) {
            // Take back a partial line; if even that fails, store nothing more rather than garble the journal.
            journalBroken = !journal.resize(journalBytes) || !journal.seek(journalBytes);
            if (journalBroken)
                journal.close();
            return false;
        }
        // Compacts once the journal passes the larger of 64 KiB and the snapshot, so a 200 KiB
        // snapshot waits for 200 KiB of journal.
        journalBytes += line.size();
        if (journalBytes > std::max(kCompactAtBytes, snapshotBytes))
            saveStore(); // on failure the journal still holds everything
        return true;
    }

    // Writes the whole store as a new snapshot, then empties the journal. Called with the mutex held.
    bool saveStore()
    {
        if (storePath().isEmpty())
            return true;
        QDir().mkpath(settings.dataDirectory);
        const QByteArray text = QJsonDocument(QJsonObject{{"nextId", nextId},
                                                          {"users", users},
                                                          {"legacyUsers", legacyUsers},
                                                          {"sessions", QJsonArray::fromStringList(sessions)}})
                                    .toJson();
        // Its reader takes a snapshot of any size.
        constexpr kit::AtomicFile::Rules rules{.maxBytes = std::numeric_limits<qint64>::max(), .log = lcDevServer};
        // On failure the journal is left as it is and still holds every change.
        if (kit::AtomicFile::write(storePath(), text, rules) != kit::AtomicFile::Result::Written)
            return false;
        snapshotBytes = text.size();
        // If the journal cannot be emptied, journalBytes stays and its lines replay on top of a
        // snapshot they already match.
        const bool emptied = journal.isOpen() ? journal.resize(0) && journal.seek(0)
                                              : !QFile::exists(journalPath()) || QFile::resize(journalPath(), 0);
        if (emptied)
            journalBytes = 0;
        return true;
    }

    const Settings settings;
    Server server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> listenEnded{false};
    // Changed by releaseHeldStreams to free the streams that hold.
    std::atomic<int> heldGeneration{0};
    // Counted by the ended guards of streams and floods.
    std::atomic<int> finishedStreamCount{0};
    // Send time of the most recent stream, in nanoseconds.
    std::atomic<qint64> lastStreamSendNs{0};
    // 0 before start, -1 after a failed bind, otherwise the bound port.
    int boundPort = 0;
    std::map<QString, Handler> routes;

    mutable std::mutex mutex;
    std::map<QString, Reply> replies;
    QList<RecordedRequest> recordedRequests;
    std::set<QString> tokens;
    qint64 nextId = 1;
    QJsonObject users;
    QJsonObject legacyUsers;
    QStringList sessions;
    QFile journal;
    qint64 journalBytes = 0;   // whole lines in the journal
    qint64 snapshotBytes = 0;
    // Set when a failed write could not be taken back; the journal then stays closed from then on.
    bool journalBroken = false;
    QString storeError;        // why the stored users were refused
    // Set by start() and returned by errorString().
    QString error;
};

DevServer::DevServer()
    : DevServer(Settings{})
{
}

DevServer::DevServer(Settings settings)
    : impl(std::make_unique<Impl>(std::move(settings)))
{
}

// Stops and joins the listening thread before Impl, which the handlers use, is destroyed.
DevServer::~DevServer() { stop(); }

bool DevServer::start(int port)
{
    // A running server is left as it is and reports success, whatever port is asked for.
    if (impl->thread.joinable())
        return true;
    // The store error from construction becomes the start error, so a refused store is never
    // served.
    impl->error = impl->storeError;
    if (!impl->error.isEmpty())
        return false;
    impl->stopping.store(false);
    const std::string host = "127.0.0.1";
    if (port == 0) {
        // Port 0 lets the system choose, and port() reports the choice; a failed fixed bind stores
        // -1.
        impl->boundPort = impl->server.bind_to_any_port(host);
    } else {
        impl->boundPort = impl->server.bind_to_port(host, port) ? port : -1;
    }
    if (impl->boundPort <= 0) {
        impl->error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        return false;
    }
    impl->server.widenBacklog();
    impl->listenEnded.store(false);
    // listen_after_bind blocks on this thread until stop(); listenEnded tells stop() that
    // listening has finished even if is_running never became true.
    impl->thread = std::thread([this] {
        impl->server.listen_after_bind();
        impl->listenEnded.store(true);
    });
    return true;
}

void DevServer::stop()
{
    if (!impl->thread.joinable())
        return;
    // stopping is set first so pausing handlers and held streams give up before the join.
    impl->stopping.store(true);
    // A server whose thread has not begun listening yet has nothing to stop, and would then
    // listen for ever: wait for it to run first.
    while (!impl->server.is_running() && !impl->listenEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl->server.stop();
    impl->thread.join();
}

int DevServer::port() const { return impl->boundPort; }

QString DevServer::errorString() const { return impl->error; }

QString DevServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(impl->boundPort); }

// Each holding stream compares against the generation it saw, so one bump releases every stream
// holding now; streams that start holding later wait for the next bump.
void DevServer::releaseHeldStreams() { impl->heldGeneration.fetch_add(1); }

int DevServer::finishedStreams() const { return impl->finishedStreamCount.load(); }

// Converts the stored nanoseconds, so 250000000 gives 0.25.
double DevServer::lastStreamSendSeconds() const { return double(impl->lastStreamSendNs.load()) / 1e9; }

// Lets callers build the same event lines the translator streams.
QByteArray DevServer::translatorEvent(const QString& piece) { return Impl::event(piece); }

void DevServer::setReply(const QString& path, const Reply& reply)
{
    std::lock_guard lock(impl->mutex);
    // A later reply for the same path replaces the earlier one; it stays until clearReplies and
    // answers every request on that path.
    impl->replies[path] = reply;
}

void DevServer::clearReplies()
{
    std::lock_guard lock(impl->mutex);
    impl->replies.clear();
}

QList<RecordedRequest> DevServer::requests() const
{
    std::lock_guard lock(impl->mutex);
    // A list of its own: a shared one would be detached later, outside the lock, while the
    // server thread appends to it.
    QList<RecordedRequest> copy;
    copy.reserve(impl->recordedRequests.size());
    for (const RecordedRequest& request : impl->recordedRequests)
        copy.append(request);
    return copy;
}

// Filters a copy taken under the lock, so the filtering itself runs unlocked.
QList<RecordedRequest> DevServer::requests(const QString& path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void DevServer::clearRequests()
{
    std::lock_guard lock(impl->mutex);
    impl->recordedRequests.clear();
}

QString DevServer::chatReply(const QString& lastUserMessage)
{
    // The language is chosen from the whole message while only the shortened quote appears, so the
    // same message always gets the same reply.
    const QString quoted = shortened(lastUserMessage);
    if (containsChinese(lastUserMessage)) {
        return QStringLiteral("你刚才说的是：“%1”。这段回答来自运行在你本机上的 Talqo 开发服务器，没有联系任何外部服务。"
                              "回答只根据你的最后一条消息生成，所以同样的问题总会得到同样的回答。"
                              "它写得足够长，好让你看清答案一个字一个字出现的样子。")
            .arg(quoted);
    }
    return QStringLiteral("You said: \"%1\". This answer comes from the Talqo development server on your own "
                          "computer, so no outside service was asked. It is built from your last message alone, "
                          "which is why the same question always gets the same answer. It is long enough for you "
                          "to watch it appear one character at a time.")
        .arg(quoted);
}

QString DevServer::translation(const QString& content, const QString& language)
{
    // Puts the language tag before the content, so "hi" in "en" becomes "[en] hi".
    return QStringLiteral("[%1] %2").arg(language, content);
}

} // namespace devserver
