#include "StuckConnection.h"

#include <QByteArray>
#include <QDir>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A peer as compared: family, address bytes and port.
QByteArray peerKey(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return QByteArray(reinterpret_cast<const char*>(&v4->sin_addr), sizeof v4->sin_addr)
            + QByteArray::number(ntohs(v4->sin_port));
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return QByteArray(reinterpret_cast<const char*>(&v6->sin6_addr), sizeof v6->sin6_addr)
            + QByteArray::number(ntohs(v6->sin6_port));
    }
    return {};
}

std::vector<QByteArray> peersOf(const QString& host, int port)
{
    std::vector<QByteArray> out;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return out;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next)
        out.push_back(peerKey(entry->ai_addr));
    ::freeaddrinfo(found);
    return out;
}

struct Sample {
    ino_t inode = 0;
    quint64 received = 0;
    int queued = 0;
};

// Every TCP socket of this process connected to one of `peers`, by descriptor.
std::map<int, Sample> sample(const std::vector<QByteArray>& peers)
{
    std::map<int, Sample> out;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const int fd = entry.toInt();
        struct stat status{};
        if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0
            || std::find(peers.begin(), peers.end(), peerKey(reinterpret_cast<sockaddr*>(&peer))) == peers.end())
            continue;
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) != 0)
            continue;
        Sample s;
        s.inode = status.st_ino;
        s.received = info.tcpi_bytes_received;
        if (::ioctl(fd, SIOCINQ, &s.queued) != 0)
            continue;
        out[fd] = s;
    }
    return out;
}

// Points `fd` at a socket whose other end is closed, if it is still the socket that was watched.
void endSocket(int fd, ino_t inode)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    ::close(ends[1]);
    struct stat status{};
    if (::fstat(fd, &status) == 0 && status.st_ino == inode)
        (void)::dup3(ends[0], fd, O_CLOEXEC);
    ::close(ends[0]);
}

} // namespace

void StuckConnection::releaseLater(const QString& host, int port)
{
    QThreadPool::globalInstance()->start([host, port] { release(host, port); });
}

void StuckConnection::release(const QString& host, int port)
{
    const std::vector<QByteArray> peers = peersOf(host, port);
    if (peers.empty())
        return;
    std::this_thread::sleep_for(kGrace);
    const std::map<int, Sample> before = sample(peers);
    if (before.empty())
        return;
    std::this_thread::sleep_for(kWatch);
    for (const auto& [fd, now] : sample(peers)) {
        const auto was = before.find(fd);
        if (was == before.end() || was->second.inode != now.inode)
            continue;
        // Still taking bytes in, and behind with them all along: a reader that cannot stop.
        if (now.received - was->second.received >= kStuckBytes && was->second.queued > 0 && now.queued > 0)
            endSocket(fd, now.inode);
    }
}
