#pragma once
#include <QString>

#include <chrono>

// Qt's HTTP thread reads a status line and header block one byte at a time for as long as bytes
// wait on the socket (Qt 6.4, plain HTTP): a server that sends them faster than that keeps the
// thread in that loop. No abort reaches it, the connection stays open, the header grows in its
// memory, and every other request of that network manager waits behind it. From outside that
// thread, such a connection is told apart by its bytes: it still takes them in after its
// request ended, and never catches up. Its descriptor is then made to refer to a socket that is
// already at its end: the connection closes (the server sees it reset) and the thread, reading
// the end, leaves its loop, takes the abort and lets go of the descriptor.
class StuckConnection final {
public:
    // How long Qt has to close a connection it can still reach, and how long it is then watched.
    static constexpr std::chrono::milliseconds kGrace{300};
    static constexpr std::chrono::milliseconds kWatch{150};
    // What a stuck reader takes in while watched, at the very least (it reads megabytes a second).
    static constexpr quint64 kStuckBytes = 32 * 1024;

    // Off the calling thread: releases any connection to `host`:`port` still stuck after kGrace.
    static void releaseLater(const QString& host, int port);

private:
    static void release(const QString& host, int port);
};
