// kit's local channel over QLocalServer / QLocalSocket.
#include "kit/core/LocalChannel.h"
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView kRequest = "forward\n";
constexpr QByteArrayView kAnswer = "ok\n";
constexpr QByteArrayView kLater = "later\n";
constexpr QByteArrayView kQuitting = "quitting\n"; // the longest answer
// A client that sends nothing, or something else, is dropped after this long.
constexpr int kClientMilliseconds = 2000;

// The user of the process at the other end of a connected socket, as the kernel tells it.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

[[nodiscard]] bool sameUser(const std::optional<uid_t>& user) { return user && *user == ::geteuid(); }

class LocalSocketChannel final : public kit::LocalChannel {
public:
    bool listen(const QString& path, std::function<Reply()> asked) override
    {
        // Only a socket left by a process gone: a file of another kind at the path is no one's socket.
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode))
            QLocalServer::removeServer(path);
        server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            server.reset();
            return false;
        }
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this, asked = std::move(asked)] {
            while (QLocalSocket* client = server->nextPendingConnection()) {
                // The mode of the socket and its folder keeps others out; this holds where they do not.
                if (const auto user = peerUser(client->socketDescriptor()); !sameUser(user)) {
                    qCWarning(kit::lcKit) << "a process of another user (" << user.value_or(uid_t(-1))
                                     << ") asked this one to come forward; not answered";
                    client->abort();
                    client->deleteLater();
                    continue;
                }
                QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
                QTimer::singleShot(kClientMilliseconds, client, [client] { client->abort(); });
                QObject::connect(client, &QLocalSocket::readyRead, client, [client, asked] {
                    if (client->bytesAvailable() < kRequest.size())
                        return;
                    // "ok" only once the process has come forward: a launch told so opens nothing.
                    const Reply reply = client->read(kRequest.size()) == kRequest ? asked() : Reply::None;
                    const QByteArrayView answer = reply == Reply::Answered ? kAnswer
                                                  : reply == Reply::Later    ? kLater
                                                  : reply == Reply::Quitting ? kQuitting
                                                                             : QByteArrayView();
                    if (!answer.isEmpty()) {
                        client->write(answer.data(), answer.size());
                        client->flush();
                    }
                    client->disconnectFromServer();
                });
            }
        });
        return true;
    }

    Reply ask(const QString& path, int timeoutMs, uint* serverUser) override
    {
        const QDeadlineTimer deadline(timeoutMs);
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(int(deadline.remainingTime())))
            return Reply::None;
        // The request would bring another user's window forward, and its "ok" hand this launch over to it.
        const auto user = peerUser(socket.socketDescriptor());
        if (serverUser)
            *serverUser = uint(user.value_or(uid_t(-1)));
        if (!sameUser(user))
            return Reply::OtherUser;
        socket.write(kRequest.data(), kRequest.size());
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return Reply::None;
        // One line, read as far as the longest answer; the server hangs up after it.
        while (!socket.canReadLine() && socket.bytesAvailable() < kQuitting.size())
            if (!socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
        const QByteArray line = socket.readLine(kQuitting.size() + 1);
        return line == kAnswer ? Reply::Answered
               : line == kLater ? Reply::Later
               : line == kQuitting ? Reply::Quitting
                                   : Reply::None;
    }

private:
    std::unique_ptr<QLocalServer> server;
};

} // namespace

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_localsocket()
{
    return static_cast<kit::LocalChannel*>(new LocalSocketChannel);
}
