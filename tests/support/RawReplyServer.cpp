#include "RawReplyServer.h"
#include "LoopbackListener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <csignal>
#include <poll.h>
#include <pthread.h>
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

// A key and a self-signed certificate for 127.0.0.1, made once per process; its PEM file lives
// as long as the process.
struct Certificate {
    Certificate()
    {
        EVP_PKEY* made = EVP_EC_gen("P-256");
        X509* x509 = X509_new();
        if (!made || !x509 || !folder.isValid())
            return;
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x509), 24 * 3600);
        X509_set_pubkey(x509, made);
        X509_NAME* name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(x509, name);
        X509V3_CTX context;
        X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                         std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
            if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
                X509_add_ext(x509, extension, -1);
                X509_EXTENSION_free(extension);
            }
        }
        X509_sign(x509, made, EVP_sha256());
        path = folder.filePath(QStringLiteral("raw-reply-server.pem"));
        BIO* out = BIO_new_file(QFile::encodeName(path).constData(), "w");
        const bool written = out && PEM_write_bio_X509(out, x509) == 1;
        BIO_free(out);
        serverContext = SSL_CTX_new(TLS_server_method());
        if (!written || !serverContext || SSL_CTX_use_certificate(serverContext, x509) != 1
            || SSL_CTX_use_PrivateKey(serverContext, made) != 1)
            path.clear();
        else
            SSL_CTX_set_mode(serverContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        X509_free(x509);
        EVP_PKEY_free(made);
    }

    static Certificate& shared()
    {
        static Certificate certificate;
        return certificate;
    }

    QTemporaryDir folder;
    QString path;
    SSL_CTX* serverContext = nullptr;
};

// One connection's bytes, plain or through TLS, never blocking: a call moves some bytes (> 0),
// would block (0, with what to wait for in `wait`) or finds the connection closed or broken (-1).
class Channel {
public:
    explicit Channel(int fd) : fd(fd) {}
    ~Channel() { SSL_free(ssl); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Over TLS: the handshake, done; false when it fails or the server goes.
    bool secure(const std::atomic<bool>& stopping)
    {
        ssl = SSL_new(Certificate::shared().serverContext);
        if (!ssl || SSL_set_fd(ssl, fd) != 1)
            return false;
        for (;;) {
            const int done = SSL_accept(ssl);
            if (done == 1)
                return true;
            short wait = 0;
            short seen = 0;
            if (!wouldBlock(done, &wait) || !waitFor(fd, wait, stopping, &seen))
                return false;
        }
    }

    // A clean close of the sending side (over TLS, its close_notify first).
    void finish()
    {
        if (ssl)
            SSL_shutdown(ssl);
        ::shutdown(fd, SHUT_WR);
    }

    ssize_t receive(char* buffer, size_t size, short* wait)
    {
        if (ssl) {
            const int got = SSL_read(ssl, buffer, int(size));
            return got > 0 ? got : (wouldBlock(got, wait) ? 0 : -1);
        }
        const ssize_t got = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (got > 0)
            return got;
        *wait = POLLIN;
        return got < 0 && (errno == EINTR || errno == EAGAIN) ? 0 : -1;
    }

    ssize_t send(const char* data, size_t size, short* wait)
    {
        if (ssl) {
            const int sent = SSL_write(ssl, data, int(size));
            return sent > 0 ? sent : (wouldBlock(sent, wait) ? 0 : -1);
        }
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            return sent;
        *wait = POLLOUT;
        return sent < 0 && (errno == EINTR || errno == EAGAIN) ? 0 : -1;
    }

private:
    bool wouldBlock(int outcome, short* wait) const
    {
        switch (SSL_get_error(ssl, outcome)) {
        case SSL_ERROR_WANT_READ:
            *wait = POLLIN;
            return true;
        case SSL_ERROR_WANT_WRITE:
            *wait = POLLOUT;
            return true;
        default:
            ERR_clear_error();
            return false;
        }
    }

    const int fd;
    SSL* ssl = nullptr;
};

} // namespace

RawReplyServer::RawReplyServer(QByteArray head, QByteArray flood, Scheme scheme)
    : head(std::move(head))
    , flood(std::move(flood))
    , scheme(scheme)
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

QString RawReplyServer::certificateFile() { return Certificate::shared().path; }

bool RawReplyServer::start()
{
    if (scheme == Scheme::Https && certificateFile().isEmpty())
        return false;
    listener = listenOnLoopback(port);
    if (listener < 0)
        return false;
    acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

QString RawReplyServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port)
        .arg(path);
}

void RawReplyServer::acceptLoop()
{
    short seen = 0;
    while (waitFor(listener, POLLIN, stopping, &seen)) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        std::lock_guard lock(workersMutex);
        workers.emplace_back([this, fd] {
            // OpenSSL writes with write(): to a client that has hung up, that must fail rather
            // than raise SIGPIPE in the whole process.
            sigset_t brokenPipe;
            sigemptyset(&brokenPipe);
            sigaddset(&brokenPipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
            serve(fd);
            ::close(fd);
        });
    }
}

void RawReplyServer::serve(int fd)
{
    Channel channel(fd);
    if (scheme == Scheme::Https && !channel.secure(stopping))
        return;
    short seen = 0;
    short wait = POLLIN;
    QByteArray request;
    char buffer[64 * 1024];
    while (!request.contains("\r\n\r\n")) {
        if (request.size() > kMaxRequestHead)
            return;
        const ssize_t got = channel.receive(buffer, sizeof buffer, &wait);
        if (got < 0 || (got == 0 && !waitFor(fd, wait, stopping, &seen)))
            return;
        request.append(buffer, got);
    }
    ++answeredCount;
    QByteArray pending = head;
    for (;;) {
        if (pending.isEmpty() && closeWhenSent) {
            channel.finish();
            // The client's end (or a reset) is what is waited for now.
            while (channel.receive(buffer, sizeof buffer, &wait) >= 0) {
                if (!waitFor(fd, POLLIN, stopping, &seen))
                    return;
            }
            break;
        }
        if (pending.isEmpty() && !flood.isEmpty() && floodIntervalMs > 0) {
            // Paced: the client's end is looked for meanwhile.
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, floodIntervalMs) > 0 && channel.receive(buffer, sizeof buffer, &wait) < 0)
                break;
            if (stopping.load())
                return;
            pending = flood;
        } else if (pending.isEmpty() && !flood.isEmpty())
            pending = flood.repeated(std::max<qsizetype>(1, 16 * 1024 / flood.size()));
        // Held open when there is nothing to send: only the client's end (or more of its request
        // body) can arrive.
        const ssize_t moved = pending.isEmpty() ? channel.receive(buffer, sizeof buffer, &wait)
                                                : channel.send(pending.constData(), size_t(pending.size()), &wait);
        if (moved < 0)
            break; // closed, reset or broken: the client hung up
        if (moved == 0) {
            if (!waitFor(fd, wait, stopping, &seen))
                return;
            if (!pending.isEmpty() && (seen & (POLLERR | POLLHUP)))
                break;
            continue;
        }
        if (!pending.isEmpty()) {
            sentBytes += moved;
            pending.remove(0, moved);
        }
    }
    ++hungUpCount;
}
