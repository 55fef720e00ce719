// kit's local channel over QLocalServer / QLocalSocket.
#include "kit/core/LocalChannel.h"
#include "kit/core/Plugin.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>

namespace {

constexpr QByteArrayView kRequest = "forward\n";
constexpr QByteArrayView kAnswer = "ok\n";
// A client that sends nothing, or something else, is dropped after this long.
constexpr int kClientMilliseconds = 2000;

[[nodiscard]] bool isPath(const QString& name) { return name.contains(QLatin1Char('/')); }

class LocalSocketChannel final : public kit::LocalChannel {
public:
    bool listen(const QString& name, std::function<void()> asked) override
    {
        if (isPath(name))
            QLocalServer::removeServer(name);
        server = std::make_unique<QLocalServer>();
        server->setSocketOptions(isPath(name) ? QLocalServer::UserAccessOption : QLocalServer::AbstractNamespaceOption);
        if (!server->listen(name)) {
            server.reset();
            return false;
        }
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this, asked = std::move(asked)] {
            while (QLocalSocket* client = server->nextPendingConnection()) {
                QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
                QTimer::singleShot(kClientMilliseconds, client, [client] { client->abort(); });
                QObject::connect(client, &QLocalSocket::readyRead, client, [client, asked] {
                    if (client->bytesAvailable() < kRequest.size())
                        return;
                    const bool wanted = client->read(kRequest.size()) == kRequest;
                    if (wanted) {
                        client->write(kAnswer.data(), kAnswer.size());
                        client->flush();
                    }
                    client->disconnectFromServer();
                    if (wanted)
                        asked();
                });
            }
        });
        return true;
    }

    bool ask(const QString& name, int timeoutMs) override
    {
        const QDeadlineTimer deadline(timeoutMs);
        QLocalSocket socket;
        if (!isPath(name))
            socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name);
        if (!socket.waitForConnected(int(deadline.remainingTime())))
            return false;
        socket.write(kRequest.data(), kRequest.size());
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
        while (socket.bytesAvailable() < kAnswer.size())
            if (!socket.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        return socket.read(kAnswer.size()) == kAnswer;
    }

private:
    std::unique_ptr<QLocalServer> server;
};

} // namespace

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_localsocket()
{
    return static_cast<kit::LocalChannel*>(new LocalSocketChannel);
}
