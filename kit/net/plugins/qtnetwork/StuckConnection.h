#pragma once
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Qt's HTTP thread reads a status line and header block one byte at a time for as long as bytes
// wait on the socket (Qt 6.4, plain HTTP): a server that sends them faster than that keeps the
// thread in that loop. No abort reaches it, the connection stays open, the header grows in its
// memory, and every other request of that network manager waits behind it. From outside that
// thread, such a connection is told apart by its bytes: it keeps taking them in and never
// catches up. Its descriptor is then made to refer to a socket already at its end: the
// connection closes (the server sees it reset) and the thread, reading the end, leaves its loop,
// fails the request and lets go of the descriptor.
class StuckConnection final {
public:
    // How often a request waiting for its headers is looked after, and how long Qt has to close
    // the connection of one that ended before they came.
    static constexpr std::chrono::milliseconds kWatchInterval{250};
    static constexpr std::chrono::milliseconds kGrace{300};
    // A connection is watched over kSamples gaps; in each a stuck one takes in at least kStuckBytes
    // (Qt reads megabytes a second that way) and still has bytes waiting at every sample.
    static constexpr int kSamples = 3;
    static constexpr std::chrono::milliseconds kSampleGap{100};
    static constexpr quint64 kStuckBytes = 16 * 1024;

    // The connections of one request's server (an http URL's host and port).
    StuckConnection(const QString& host, int port);

    // Off the calling thread: looks for stuck connections to the server (nothing while a look is
    // under way), for endFound().
    void lookLater() const;
    // Ends what the last finished look found, `first` right before (Qt takes a connection closed
    // under a live request for a reason to send it again: abort it first); false when none.
    [[nodiscard]] bool endFound(const std::function<void()>& first) const;
    // Off the calling thread, after kGrace: ends any stuck connection to the server at once.
    void endLater() const;

    struct Server; // shared with the checks; defined in the source

private:
    std::shared_ptr<Server> server;
};
