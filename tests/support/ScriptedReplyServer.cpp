/*
 * Serves scripted HTTP replies on loopback. An acceptor thread starts one worker per connection.
 * Each worker reads the request head, picks the script whose index is the request path, writes its
 * chunks with their pauses, and then ends with a reset or a clean close. The destructor sets
 * `stopping`, which each readable() wait checks every 20 ms, and joins the acceptor before the
 * workers.
 */
#include "ScriptedReplyServer.h"
#include "LoopbackListener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a waiting thread looks whether the server is going.
constexpr int kPollMs = 20;
// Connections that may wait to be accepted: a test runs many at once.
constexpr int kBacklog = 128;
constexpr qsizetype kMaxRequestHead = 64 * 1024;

// Waits until `fd` is readable; false when the server is going first.
bool readable(int fd, const std::atomic<bool>& stopping)
{
    pollfd entry{fd, POLLIN, 0};
    while (!stopping.load()) {
        if (::poll(&entry, 1, kPollMs) > 0)
            return true;
    }
    return false;
}

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a hung-up client return an error instead of raising
        // SIGPIPE.
        const ssize_t moved = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (moved <= 0)
            return false;
        sent += moved;
    }
    return true;
}

} // namespace

ScriptedReplyServer::ScriptedReplyServer(QList<Script> scripts) : scripts(std::move(scripts)) {}

ScriptedReplyServer::~ScriptedReplyServer()
{
    stopping.store(true);
    if (acceptor.joinable())
        acceptor.join();
    // The acceptor has been joined by now, so no worker can be added while the list is joined.
    const std::lock_guard lock(workersMutex);
    for (std::thread& worker : workers)
        worker.join();
    if (listener >= 0)
        ::close(listener);
}

bool ScriptedReplyServer::start()
{
    listener = listenOnLoopback(port, kBacklog);
    if (listener < 0)
        return false;
    acceptor = std::thread([this] {
        while (readable(listener, stopping)) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const std::lock_guard lock(workersMutex);
            workers.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    });
    return true;
}

QString ScriptedReplyServer::url(int script) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(script); }

void ScriptedReplyServer::serve(int fd)
{
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n")) {
        // A head larger than the limit, or a server that is going, ends the connection unanswered.
        if (request.size() > kMaxRequestHead || !readable(fd, stopping))
            return;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, got);
    }
    // "GET /12 HTTP/1.1"
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    bool known = false;
    // "/12" loses its slash and parses to 12; a path that is not a number, or is out of range,
    // closes the connection without a reply.
    const int index = words.value(1).mid(1).toInt(&known);
    if (!known || index < 0 || index >= scripts.size())
        return;
    const Script& script = scripts.at(index);
    // TCP_NODELAY sends each scripted write as soon as it is made instead of merging small writes,
    // so the pauses fall where the script puts them.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (const Write& write : script.writes) {
        if (write.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(write.pauseMs));
        if (!sendAll(fd, write.bytes))
            return;
    }
    if (script.end == End::Reset) {
        // Lingering with a zero timeout makes the worker's close that follows send a reset instead
        // of a clean close.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return;
    }
    ::shutdown(fd, SHUT_WR);
    // The client's own end is waited for, so that it never meets a reset of ours.
    while (readable(fd, stopping) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}
