#include "RawReplyServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a waiting thread looks whether the server is going.
constexpr int kPollMs = 20;
// A request's headers larger than this are not waited for.
constexpr qsizetype kMaxRequestHead = 64 * 1024;

// Waits for `events` on `fd`; false when the server is going first.
bool waitFor(int fd, short events, const std::atomic<bool>& stopping, short* seen)
{
    pollfd entry{fd, events, 0};
    while (!stopping.load()) {
        const int ready = ::poll(&entry, 1, kPollMs);
        if (ready > 0) {
            *seen = entry.revents;
            return true;
        }
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

RawReplyServer::RawReplyServer(QByteArray head, QByteArray flood)
    : head(std::move(head))
    , flood(std::move(flood))
{
}

RawReplyServer::~RawReplyServer()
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

bool RawReplyServer::start()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

QString RawReplyServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

void RawReplyServer::acceptLoop()
{
    short seen = 0;
    while (waitFor(listener, POLLIN, stopping, &seen)) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(workersMutex);
        workers.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void RawReplyServer::serve(int fd)
{
    short seen = 0;
    QByteArray request;
    char buffer[64 * 1024];
    while (!request.contains("\r\n\r\n")) {
        if (request.size() > kMaxRequestHead || !waitFor(fd, POLLIN, stopping, &seen))
            return;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, got);
    }
    ++answeredCount;
    QByteArray pending = head;
    for (;;) {
        if (pending.isEmpty() && !flood.isEmpty())
            pending = flood.repeated(std::max<qsizetype>(1, 16 * 1024 / flood.size()));
        if (pending.isEmpty()) {
            // Held open: only the client's end (or more of its request body) can arrive.
            if (!waitFor(fd, POLLIN, stopping, &seen))
                return;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break;
            continue;
        }
        if (!waitFor(fd, POLLOUT, stopping, &seen))
            return;
        if (seen & (POLLERR | POLLHUP))
            break;
        const ssize_t sent = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break; // reset or broken: the client hung up
        }
        sentBytes += sent;
        pending.remove(0, sent);
    }
    ++hungUpCount;
}
