/*
 * Runs a forward proxy on loopback with raw POSIX sockets. start() opens a listener and an
 * acceptor thread; the acceptor polls the listener and gives each accepted connection its own
 * worker thread running serve(). serve() reads the request head, then sends the refusal, opens a
 * CONNECT tunnel, or rewrites an absolute http request into origin form. It then relays bytes both
 * ways until a side closes or `stopping` is set. ProxyEnvironment saves the proxy variables,
 * points them at a proxy and restores them on destruction.
 */
#include "ConnectProxy.h"
#include "LoopbackListener.h"

#include <QList>
#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 20;
constexpr qsizetype kMaxRequestHead = 64 * 1024;
// Twelve characters hold the longest name, "https_proxy" (11), plus its terminator.
constexpr char kVariables[][12] = {"http_proxy", "https_proxy", "NO_PROXY", "no_proxy"};

// Loops because send may write less than asked. MSG_NOSIGNAL turns a closed peer into an error
// return instead of SIGPIPE. EINTR is retried, and any other failure or a zero return gives false.
bool sendAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// Returns -1 when the socket cannot be made or the connect fails; the socket is closed in the
// second case.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The port of "127.0.0.1:port" (a CONNECT's target) or "http://127.0.0.1:port/..."; 0 otherwise:
// this proxy reaches nothing beyond loopback.
quint16 loopbackPort(QByteArray target)
{
    if (target.startsWith("http://"))
        target = target.mid(7);
    const qsizetype slash = target.indexOf('/');
    if (slash >= 0)
        target.truncate(slash);
    if (!target.startsWith("127.0.0.1:"))
        return 0;
    bool ok = false;
    const uint port = target.mid(10).toUInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : 0;
}

} // namespace

ConnectProxy::ConnectProxy(bool refusing) : refusing(refusing) {}

// The acceptor is joined before workersMutex is taken because the acceptor locks that mutex to add
// workers. Once it has stopped, the list no longer grows. Each worker sees `stopping` within one
// poll interval and returns.
ConnectProxy::~ConnectProxy()
{
    stopping.store(true);
    if (acceptor.joinable())
        acceptor.join();
    std::lock_guard lock(workersMutex);
    for (std::thread& worker : workers)
        worker.join();
    if (listener >= 0)
        ::close(listener);
}

bool ConnectProxy::start()
{
    listener = listenOnLoopback(port);
    if (listener < 0)
        return false;
    acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

QByteArray ConnectProxy::url() const { return "http://127.0.0.1:" + QByteArray::number(port); }

void ConnectProxy::acceptLoop()
{
    pollfd entry{listener, POLLIN, 0};
    while (!stopping.load()) {
        // The 20 ms poll timeout lets the loop notice `stopping` soon even when nobody connects.
        if (::poll(&entry, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(workersMutex);
        // The worker closes the client socket after serve() returns; serve() closes the server
        // socket itself.
        workers.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void ConnectProxy::serve(int client)
{
    QByteArray head;
    char buffer[64 * 1024];
    pollfd entries[2] = {{client, POLLIN, 0}, {-1, POLLIN, 0}};
    // Only the client is polled here: the count is 1, and entries[1] has no descriptor yet.
    // Reading stops when the head exceeds 64 KiB, the client closes or errs, or the proxy is
    // stopping.
    while (!head.contains("\r\n\r\n")) {
        if (stopping.load() || head.size() > kMaxRequestHead)
            return;
        if (::poll(entries, 1, kPollMs) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, got);
    }
    // Counted before the refusal check, so refused requests count too.
    ++requestCount;
    if (refusing) {
        sendAll(client, refusal.constData(), refusal.size());
        return;
    }
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> requestLine = head.left(lineEnd).split(' ');
    // A request line must be exactly method, target and version, separated by single spaces.
    if (requestLine.size() != 3)
        return;
    const quint16 target = loopbackPort(requestLine[1]);
    const int server = target ? connectTo(target) : -1;
    if (server < 0) {
        const QByteArray failed("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        sendAll(client, failed.constData(), failed.size());
        return;
    }
    bool relayed = false;
    if (requestLine[0] == "CONNECT") {
        // The tunnel's opening answer reaches the client before any server bytes. Bytes already
        // read past the head go on to the server.
        relayed = sendAll(client, tunnelOpened.constData(), tunnelOpened.size());
        // Whatever followed the CONNECT's head belongs to the tunnel.
        const QByteArray rest = head.mid(head.indexOf("\r\n\r\n") + 4);
        relayed = relayed && sendAll(server, rest.constData(), rest.size());
    } else {
        QByteArray path = requestLine[1].mid(7);
        path = path.indexOf('/') >= 0 ? path.mid(path.indexOf('/')) : QByteArray("/");
        const QByteArray passed = requestLine[0] + ' ' + path + ' ' + requestLine[2] + head.mid(lineEnd);
        relayed = sendAll(server, passed.constData(), passed.size());
    }
    entries[1].fd = server;
    // Each readable end is read and sent whole to the other. A zero read (peer closed), a read
    // error or a failed send ends relaying in both directions. Hang-up and error events also set
    // revents, and the recv then ends the loop.
    while (relayed && !stopping.load()) {
        if (::poll(entries, 2, kPollMs) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!entries[i].revents)
                continue;
            const ssize_t got = ::recv(entries[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0 || !sendAll(entries[1 - i].fd, buffer, got)) {
                relayed = false;
                break;
            }
        }
    }
    ::close(server);
}

// qgetenv gives a null QByteArray for an unset variable, so the destructor can unset it again
// rather than set it to empty.
ProxyEnvironment::ProxyEnvironment(const QByteArray& proxyUrl)
{
    for (const char* name : kVariables)
        saved.emplace_back(name, qgetenv(name));
    qputenv("http_proxy", proxyUrl);
    qputenv("https_proxy", proxyUrl);
    qunsetenv("NO_PROXY");
    qunsetenv("no_proxy");
}

ProxyEnvironment::~ProxyEnvironment()
{
    for (const auto& [name, value] : saved) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}
