#include "tools/devserver/DevServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrlQuery>
#include <QUuid>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace devserver {

namespace {

const auto kAppId = QStringLiteral("1875320964");
constexpr int kSleepSliceMs = 10;

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

bool containsChinese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF))
            return true;
    }
    return false;
}

QString shortened(const QString& text)
{
    constexpr int kQuoteLength = 60;
    const QString simple = text.simplified();
    return simple.size() <= kQuoteLength ? simple : simple.left(kQuoteLength) + QChar(0x2026);
}

} // namespace

QString RecordedRequest::queryValue(const QString& key) const
{
    for (const auto& [name, value] : query) {
        if (name == key)
            return value;
    }
    return {};
}

struct DevServer::Impl {
    using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

    explicit Impl(Settings s)
        : settings(std::move(s))
    {
        loadStore();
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
        const auto dispatcher = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
        server.Get(".*", dispatcher);
        server.Post(".*", dispatcher);
        // One request per connection: stop() never waits on an idle keep-alive connection.
        server.set_keep_alive_max_count(1);
    }

    // --- plumbing ---------------------------------------------------------------------------

    void dispatch(const httplib::Request& req, httplib::Response& res)
    {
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
        recorded.body = QByteArray::fromStdString(req.body);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(recorded.body, &error);
        if (error.error == QJsonParseError::NoError)
            recorded.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());

        std::optional<Reply> scripted;
        {
            std::lock_guard lock(mutex);
            recordedRequests.append(recorded);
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
        if (reply.delayMs > 0 && !pause(reply.delayMs))
            return;
        res.status = reply.status;
        if (reply.events) {
            stream(res, *reply.events, reply.eventIntervalMs, reply.dropConnection);
            return;
        }
        const std::string body = reply.body.toStdString();
        if (reply.dropConnection) {
            // Promise more than is sent, send half, and close.
            res.set_content_provider(body.size() + 64, reply.contentType.toStdString(),
                                     [body](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), body.size() / 2);
                                         return false;
                                     });
            return;
        }
        res.set_content(body, reply.contentType.toStdString());
    }

    void stream(httplib::Response& res, QList<QByteArray> chunks, int intervalMs, bool drop)
    {
        res.set_header("Cache-Control", "no-cache");
        res.set_chunked_content_provider("text/event-stream", [this, chunks, intervalMs, drop](size_t, httplib::DataSink& sink) {
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                if (i > 0 && intervalMs > 0 && !pause(intervalMs))
                    return false;
                if (!sink.write(chunks[i].constData(), size_t(chunks[i].size())))
                    return false;
            }
            if (drop)
                return false;
            sink.done();
            return true;
        });
    }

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
        if (r.queryValue(QStringLiteral("grant_type")) != QLatin1String("client_credentials")) {
            reply(res, {{"error", "unsupported_grant_type"}, {"error_description", "unsupported grant type"}}, 400);
            return;
        }
        if (r.queryValue(QStringLiteral("client_id")) != settings.clientId
            || r.queryValue(QStringLiteral("client_secret")) != settings.clientSecret) {
            reply(res, {{"error", "invalid_client"}, {"error_description", "unknown client id or secret"}}, 401);
            return;
        }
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
            reply(res, {{"error_code", 111}, {"error_msg", "Access token invalid or no longer valid"}});
            return;
        }
        const QJsonArray messages = r.json.toObject().value(QLatin1String("messages")).toArray();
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
        qint64 id = 0;
        {
            std::lock_guard lock(mutex);
            id = nextId++;
            QJsonObject user{{"id", id}};
            for (const char* key : {"old_uid", "phone"}) {
                if (body.contains(QLatin1String(key)))
                    user.insert(QLatin1String(key), body.value(QLatin1String(key)));
            }
            users.insert(QString::number(id), user);
            saveStore();
        }
        reply(res, {{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"id", id}}}});
    }

    void editUserInfo(const RecordedRequest& r, httplib::Response& res)
    {
        const QJsonObject body = r.json.toObject();
        const QString uid = body.value(QLatin1String("uid")).toString();
        if (!hasAppId(r) || !body.value(QLatin1String("phone")).isString()) {
            reply(res, {{"code", 400}, {"msg", "uid, phone and app_id are required"}});
            return;
        }
        std::lock_guard lock(mutex);
        if (!users.contains(uid)) {
            reply(res, {{"code", 404}, {"msg", "no such user"}});
            return;
        }
        QJsonObject user = users.value(uid).toObject();
        user.insert(QLatin1String("phone"), body.value(QLatin1String("phone")));
        users.insert(uid, user);
        saveStore();
        reply(res, {{"code", 200}, {"msg", "success"}});
    }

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
        if (r.queryValue(QStringLiteral("s")) != QLatin1String("/api/xuser/getOriginalInfo")) {
            reply(res, {{"code", 404}, {"msg", "unknown action"}}, 404);
            return;
        }
        const QString oldUid = r.json.toObject().value(QLatin1String("old_uid")).toString();
        std::lock_guard lock(mutex);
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
            sessions.append(uuid);
            saveStore();
        }
        reply(res, {{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"uuid", uuid}}}});
    }

    void translator(const RecordedRequest& r, httplib::Response& res)
    {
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
        for (qsizetype i = 0; i < text.size(); i += settings.streamPieceLength)
            chunks.append(event(text.mid(i, settings.streamPieceLength)));
        chunks.append(event(QStringLiteral("[DONE]")));
        stream(res, chunks, settings.streamIntervalMs, false);
    }

    static QByteArray event(const QString& piece)
    {
        return "data: " + json({{"errno", 200}, {"data", piece}}) + "\n\n";
    }

    // --- the user store ------------------------------------------------------------------------

    QString storePath() const
    {
        return settings.dataDirectory.isEmpty() ? QString() : settings.dataDirectory + QStringLiteral("/users.json");
    }

    void loadStore()
    {
        QFile file(storePath());
        if (storePath().isEmpty() || !file.open(QIODevice::ReadOnly))
            return;
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        nextId = std::max<qint64>(1, root.value(QLatin1String("nextId")).toInteger(1));
        users = root.value(QLatin1String("users")).toObject();
        legacyUsers = root.value(QLatin1String("legacyUsers")).toObject();
        for (const QJsonValue& session : root.value(QLatin1String("sessions")).toArray())
            sessions.append(session.toString());
    }

    // Called with the mutex held.
    void saveStore() const
    {
        if (storePath().isEmpty())
            return;
        QDir().mkpath(settings.dataDirectory);
        QSaveFile file(storePath());
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QJsonDocument(QJsonObject{{"nextId", nextId},
                                             {"users", users},
                                             {"legacyUsers", legacyUsers},
                                             {"sessions", QJsonArray::fromStringList(sessions)}})
                       .toJson());
        file.commit();
    }

    const Settings settings;
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping{false};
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
};

DevServer::DevServer()
    : DevServer(Settings{})
{
}

DevServer::DevServer(Settings settings)
    : impl(std::make_unique<Impl>(std::move(settings)))
{
}

DevServer::~DevServer() { stop(); }

bool DevServer::start(int port)
{
    if (impl->thread.joinable())
        return true;
    impl->stopping.store(false);
    const std::string host = "127.0.0.1";
    if (port == 0) {
        impl->boundPort = impl->server.bind_to_any_port(host);
    } else {
        impl->boundPort = impl->server.bind_to_port(host, port) ? port : -1;
    }
    if (impl->boundPort <= 0)
        return false;
    impl->thread = std::thread([this] { impl->server.listen_after_bind(); });
    return true;
}

void DevServer::stop()
{
    if (!impl->thread.joinable())
        return;
    impl->stopping.store(true);
    impl->server.stop();
    impl->thread.join();
}

int DevServer::port() const { return impl->boundPort; }

QString DevServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(impl->boundPort); }

void DevServer::setReply(const QString& path, const Reply& reply)
{
    std::lock_guard lock(impl->mutex);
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
    return impl->recordedRequests;
}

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
    return QStringLiteral("[%1] %2").arg(language, content);
}

} // namespace devserver
