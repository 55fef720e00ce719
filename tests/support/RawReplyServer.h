#pragma once
#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A loopback server for replies no sound server sends, on threads of its own (plain sockets, so
// it answers and sees a hang-up whatever the test's threads are doing). Each connection, once
// its request's headers are in, is sent `head`, then `flood` again and again (empty: nothing
// more, the connection held open) until the client hangs up or the server goes. Over https it
// shows certificateFile()'s certificate, made for 127.0.0.1 when the process first asks.
// Set before start(): `closeWhenSent` closes the connection (a clean close) once `head` is out,
// and `floodInterval` sends one `flood` at each interval instead of as fast as it can.
class RawReplyServer final {
public:
    enum class Scheme { Http, Https };

    RawReplyServer(QByteArray head, QByteArray flood, Scheme scheme = Scheme::Http);
    ~RawReplyServer();
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    // Listens on 127.0.0.1; false when it cannot.
    [[nodiscard]] bool start();
    [[nodiscard]] QString url(const QString& path) const;

    [[nodiscard]] int answered() const { return answeredCount.load(); }
    // Connections the client closed (or reset) after they were answered.
    [[nodiscard]] int hungUp() const { return hungUpCount.load(); }
    [[nodiscard]] qint64 bytesSent() const { return sentBytes.load(); }

    bool closeWhenSent = false;
    int floodIntervalMs = 0;

    // The PEM file of the https server's self-signed certificate, for a client to trust; empty
    // when it could not be made.
    [[nodiscard]] static QString certificateFile();

private:
    void acceptLoop();
    void serve(int fd);

    const QByteArray head;
    const QByteArray flood;
    const Scheme scheme;
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> answeredCount{0};
    std::atomic<int> hungUpCount{0};
    std::atomic<qint64> sentBytes{0};
    std::mutex workersMutex;
    std::vector<std::thread> workers;
    std::thread acceptor;
};

Q_DECLARE_METATYPE(RawReplyServer::Scheme)
