#pragma once
// Plain HTTP over loopback sockets, for the requests that ordinary clients never send (no length,
// a length that is not kept, one byte at a time), and a client of the user-record paths.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wire {

using Clock = std::chrono::steady_clock;

// A connected socket, closed when it goes.
class Connection final {
public:
    explicit Connection(int port)
        : fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] bool isOpen() const { return fd >= 0; }

    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (fd >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return fd >= 0;
    }

    // True when the server has closed the connection (or answered) within the time.
    bool closedWithin(std::chrono::milliseconds time)
    {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, int(time.count())) > 0;
    }

    // Everything the server sends until it closes, or what came before the time ran out.
    QByteArray receive(std::chrono::milliseconds time = std::chrono::seconds(3))
    {
        QByteArray received;
        const auto until = Clock::now() + time;
        char buffer[16384];
        while (fd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd entry{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
        return received;
    }

private:
    int fd;
};

// The status code of a raw response, 0 when there is none.
inline int statusOf(const QByteArray& response)
{
    if (!response.startsWith("HTTP/1.1 "))
        return 0;
    return response.mid(9, 3).toInt();
}

inline QByteArray bodyOf(const QByteArray& response)
{
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

inline QByteArray exchange(int port, const QByteArray& request)
{
    Connection connection(port);
    connection.send(request);
    return connection.receive();
}

// A client of the user-record paths, one connection per request.
inline httplib::Result post(int port, const std::string& path, const QJsonObject& body)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(3));
    client.set_read_timeout(std::chrono::seconds(3));
    return client.Post(path.c_str(), QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                       "application/json");
}

// The id a registration was given, 0 when it was refused.
inline qint64 registeredId(const httplib::Result& result)
{
    if (!result || result->status != 200)
        return 0;
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    return reply.value(QLatin1String("data")).toObject().value(QLatin1String("id")).toInteger(0);
}

inline QJsonObject registration(const QString& phone = QStringLiteral("13800000000"))
{
    return {{"app_id", "1875320964"}, {"phone", phone}};
}

// Clients that send a request one byte at a time.
struct Trickles {
    std::atomic<bool> stop{false};
    std::atomic<int> connected{0};
    std::atomic<int> cutOff{0};   // by the server, before they were done
};

// Sends one byte every interval until told to stop, for at most the longest time, or until the
// server closes the connection.
inline void trickle(int port, Trickles& state, std::chrono::milliseconds interval, std::chrono::milliseconds longest)
{
    Connection connection(port);
    const QByteArray request = "GET /html/about/privacy_policy.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "X-Slow: " + QByteArray(4096, 'x') + "\r\n\r\n";
    if (!connection.send(request.left(1)))
        return;
    ++state.connected;
    const auto until = Clock::now() + longest;
    for (qsizetype i = 1; i < request.size() && !state.stop.load() && Clock::now() < until; ++i) {
        if (connection.closedWithin(interval) || !connection.send(request.mid(i, 1)))
            break;
    }
    if (connection.closedWithin(std::chrono::seconds(1)))
        ++state.cutOff;
}

} // namespace wire
