/*
 * Finds TCP sockets of this process that keep receiving bytes from one server yet always have
 * unread bytes waiting, and ends them by pointing their descriptors at a closed socket. A
 * StuckConnection shares one Server with the background looks it starts. lookLater runs a look on
 * a small pool and leaves the result in Server::found for a later endFound to end. endLater waits
 * kGrace, then looks and ends what it finds at once. Each look resolves the host once, samples
 * /proc/self/fd for sockets with a matching peer, and keeps only those stuck in every sample gap.
 */
#include "StuckConnection.h"

#include <QByteArray>
#include <QDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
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

// A peer as compared: its address bytes and port.
QByteArray peerKey(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return QByteArray(reinterpret_cast<const char*>(&v4->sin_addr), sizeof v4->sin_addr)
            + QByteArray::number(ntohs(v4->sin_port));
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        // An IPv4 peer seen through an IPv6 socket is the same peer.
        const bool mapped = IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr);
        // A mapped address ::ffff:a.b.c.d keeps only its last four bytes (offset 12), so its key
        // equals the key of the same peer seen as plain IPv4.
        const char* bytes = reinterpret_cast<const char*>(&v6->sin6_addr) + (mapped ? 12 : 0);
        return QByteArray(bytes, mapped ? 4 : sizeof v6->sin6_addr) + QByteArray::number(ntohs(v6->sin6_port));
    }
    return {};
}

std::vector<QByteArray> peersOf(const QString& host, int port)
{
    std::vector<QByteArray> out;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as its decimal text, so it is taken as a number and never looked up as a
    // service name.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // A failed lookup gives no peers, and look then returns at once without sleeping.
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
    // Each name here is an open descriptor of this process; one closed between the listing and the
    // calls below makes those calls fail, and it is skipped.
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
        // tcpi_bytes_received counts all bytes the kernel took in on the connection, while SIOCINQ
        // counts those the process has not yet read.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) != 0)
            continue;
        Sample s;
        // The inode tells a reused descriptor number apart from the socket first sampled.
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
    // One end is closed at once, so the other end reads end-of-file.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    ::close(ends[1]);
    struct stat status{};
    // dup3 replaces fd only while it still names the sampled socket; fd then keeps its own
    // reference, so ends[0] is closed either way.
    if (::fstat(fd, &status) == 0 && status.st_ino == inode)
        (void)::dup3(ends[0], fd, O_CLOEXEC);
    ::close(ends[0]);
}

// The looks sleep between samples: they get threads of their own, never the application's.
QThreadPool& lookers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        // One look sleeps about 300 ms (three 100 ms gaps), or about 600 ms after kGrace; further
        // looks wait in the queue.
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace

struct StuckConnection::Server {
    QString host;
    int port = 0;
    std::once_flag resolved;
    std::vector<QByteArray> peers;
    std::atomic<bool> looking{false};
    std::mutex foundMutex;
    std::vector<std::pair<int, ino_t>> found;

    // The stuck sockets, by descriptor and inode.
    std::vector<std::pair<int, ino_t>> look(std::chrono::milliseconds grace)
    {
        // The resolution runs once per Server, on a pool thread, so a slow lookup never blocks the
        // caller; later looks reuse the peers.
        std::call_once(resolved, [this] { peers = peersOf(host, port); });
        if (peers.empty())
            return {};
        std::this_thread::sleep_for(grace);
        std::map<int, Sample> kept = sample(peers);
        std::map<int, Sample> last = kept;
        // With kSamples 3 there are four samples, at 0, 100, 200 and 300 ms. A socket stays only
        // if in each gap its inode is unchanged, it had bytes queued at both samples, and it
        // received at least kStuckBytes (16 KiB). The loop stops early once none remain.
        for (int gap = 0; gap < kSamples && !kept.empty(); ++gap) {
            std::this_thread::sleep_for(kSampleGap);
            const std::map<int, Sample> now = sample(peers);
            // Kept: the sockets taking in bytes and behind with them at every look so far.
            for (auto it = kept.begin(); it != kept.end();) {
                const auto seen = now.find(it->first);
                // Every kept descriptor was found in the previous sample, which became last, so
                // this lookup never inserts.
                const Sample& before = last[it->first];
                const bool stuck = seen != now.end() && seen->second.inode == before.inode && before.queued > 0
                    && seen->second.queued > 0 && seen->second.received - before.received >= kStuckBytes;
                it = stuck ? std::next(it) : kept.erase(it);
            }
            last = now;
        }
        std::vector<std::pair<int, ino_t>> out;
        for (const auto& [fd, seen] : kept)
            out.emplace_back(fd, seen.inode);
        return out;
    }
};

StuckConnection::StuckConnection(const QString& host, int port)
    : server(std::make_shared<Server>())
{
    server->host = host;
    server->port = port;
}

void StuckConnection::lookLater() const
{
    // Only one look per Server runs at a time; a call made while one runs does nothing.
    if (server->looking.exchange(true))
        return;
    lookers().start([server = server] {
        std::vector<std::pair<int, ino_t>> stuck = server->look(std::chrono::milliseconds(0));
        {
            std::lock_guard lock(server->foundMutex);
            // A new result replaces any earlier result that endFound has not taken.
            server->found = std::move(stuck);
        }
        server->looking.store(false);
    });
}

bool StuckConnection::endFound(const std::function<void()>& first) const
{
    std::vector<std::pair<int, ino_t>> stuck;
    {
        std::lock_guard lock(server->foundMutex);
        // Swapping empties found, so each result is ended at most once.
        stuck.swap(server->found);
    }
    if (stuck.empty())
        return false;
    // first runs before any socket is ended, so the request is aborted before Qt sees its
    // connection close.
    first();
    for (const auto& [fd, inode] : stuck)
        endSocket(fd, inode);
    return true;
}

void StuckConnection::endLater() const
{
    lookers().start([server = server] {
        // kGrace gives Qt time to close the connection itself; a connection already closed no
        // longer shows up in a sample.
        for (const auto& [fd, inode] : server->look(kGrace))
            endSocket(fd, inode);
    });
}
