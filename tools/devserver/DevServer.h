#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace devserver {

// A request as the server received it.
struct RecordedRequest final {
    QString method;
    QString path;
    QList<QPair<QString, QString>> query;   // in order, decoded
    QMap<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
    QJsonValue json;                        // the body parsed, Undefined when it is not JSON

    [[nodiscard]] QString queryValue(const QString& key) const;
    [[nodiscard]] QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// A scripted reply that replaces what the server would answer on a path.
struct Reply final {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;              // before anything is sent
    bool dropConnection = false;  // send the headers and part of the body, then close
    // Send the headers and part of the body (chunked: no declared length falls short), or an
    // event stream's chunks, then reset the connection instead of closing it.
    bool resetConnection = false;
    // When set: a chunked "text/event-stream" reply writing these raw chunks in order.
    std::optional<QList<QByteArray>> events;
    int eventIntervalMs = 0;      // between chunks
    // After the chunks (none: a stream that never sends anything), keep the connection open
    // without sending until the server stops or releaseHeldStreams() is called.
    bool holdOpen = false;

    // Generated output without measure, for a client's bounds: after the body (or the chunks),
    // `pattern` again and again, `bytes` in all and then `tail`, or without end (bytes < 0)
    // until the client hangs up. A body is chunked unless `declareLength`, when it says its
    // whole length up front (bytes must not be negative then).
    struct Flood final {
        QByteArray pattern = QByteArray(1, 'x');
        qint64 bytes = -1;
        QByteArray tail;
        bool declareLength = false;
    };
    std::optional<Flood> flood;
};

// Loopback stand-ins of the three outside services (the AI service, the user-record back end
// with its older-account host, and the streaming back end) on one cpp-httplib server bound to
// 127.0.0.1. Tests start it in-process; talqo-devserver runs it as a program.
class DevServer final {
public:
    struct Settings {
        QString dataDirectory;          // users.json lives here; empty: in memory only
        QString clientId = QStringLiteral("talqo-dev-client");
        QString clientSecret = QStringLiteral("talqo-dev-secret");
        QString filingNumber = QStringLiteral("DEV-00000000");
        int streamPieceLength = 4;      // characters per streamed piece
        int streamIntervalMs = 40;
        // Limits that keep one client from holding the server, as a real service's would.
        qsizetype maxBodyBytes = 1 << 20;  // a larger request body gets 413
        qsizetype maxFieldBytes = 4096;    // a larger stored user field gets 413
        int readDeadlineMs = 10000;        // to receive a whole request; a slower client is cut off
        int workers = 8;                   // requests served at once
        // requests() keeps what arrived; tests read it, the program keeps nothing.
        bool recordRequests = true;
    };

    DevServer();
    explicit DevServer(Settings settings);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds 127.0.0.1:port (0 = any free port) and serves on a thread of its own. Fails, saying why
    // in errorString(), when the port is taken or the stored users cannot be trusted.
    [[nodiscard]] bool start(int port = 0);
    [[nodiscard]] QString errorString() const;
    void stop();
    [[nodiscard]] int port() const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] QString url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }

    // Script API (thread-safe).
    void setReply(const QString& path, const Reply& reply);   // until cleared
    void clearReplies();
    [[nodiscard]] QList<RecordedRequest> requests() const;
    [[nodiscard]] QList<RecordedRequest> requests(const QString& path) const;
    void clearRequests();
    // Ends every stream held open (Reply::holdOpen).
    void releaseHeldStreams();
    // How many event streams and floods have ended so far (sent to their end, dropped, or failed
    // to write because the client went).
    [[nodiscard]] int finishedStreams() const;
    // Seconds from the first to the last write of the event stream that ended last.
    [[nodiscard]] double lastStreamSendSeconds() const;
    // One translator event: `data: {"errno": 200, "data": piece}` and the blank line.
    [[nodiscard]] static QByteArray translatorEvent(const QString& piece);
    // Both of the above: a clean slate for the next test case.
    void reset()
    {
        clearReplies();
        clearRequests();
    }
    // The stand-in's own answers, for tests that compare.
    [[nodiscard]] static QString chatReply(const QString& lastUserMessage);
    [[nodiscard]] static QString translation(const QString& content, const QString& language);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace devserver
