#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A loopback server (plain http, threads of its own) that answers the request for "/<n>" with
// script n: its writes in order, each a send of its own after its pause (so that a client reads
// them apart), then its end: a clean close, or a reset (nothing more is sent, the connection is
// aborted). Several connections are served at once.
class ScriptedReplyServer final {
public:
    struct Write {
        QByteArray bytes;
        int pauseMs = 0; // before it is sent
    };
    enum class End { Close, Reset };
    struct Script {
        QList<Write> writes;
        End end = End::Close;
    };

    explicit ScriptedReplyServer(QList<Script> scripts);
    ~ScriptedReplyServer();
    ScriptedReplyServer(const ScriptedReplyServer&) = delete;
    ScriptedReplyServer& operator=(const ScriptedReplyServer&) = delete;

    [[nodiscard]] bool start();
    [[nodiscard]] QString url(int script) const;

private:
    void serve(int fd);

    const QList<Script> scripts;
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::mutex workersMutex;
    std::vector<std::thread> workers;
    std::thread acceptor;
};
