#pragma once
#include <QByteArray>
#include <QString>

// A test row run again in a child process of the test executable, inside network and mount
// namespaces of its own: loopback only, and a resolv.conf naming one name server on loopback that
// takes every query and never answers (the system resolver's lookups then wait out their whole
// time-out). Needs the right to make namespaces (root, or a machine that allows it).
namespace PrivateNetwork {

// A name only a name server could answer.
inline constexpr char kUnansweredHost[] = "service.talqo.test";

// True in the child.
[[nodiscard]] bool inside();

struct Outcome {
    bool ran = false;     // false: namespaces not allowed here (see skipReason)
    QString skipReason;
    bool passed = false;
    QByteArray output;    // the child's, for a failure message
};
// In the parent: runs the current test function's current row in the child and waits for it.
[[nodiscard]] Outcome runCurrentRowInside();

// In the child: brings loopback up and listens on 127.0.0.1:53 (UDP) without ever reading.
class SilentNameServer final {
public:
    SilentNameServer() = default;
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    [[nodiscard]] bool start();
    // A query has arrived (and waits, unread).
    [[nodiscard]] bool asked() const;

private:
    int fd = -1;
};

} // namespace PrivateNetwork

// At the top of a test function: in the parent, runs the row inside and returns with its result.
#define RUN_INSIDE_PRIVATE_NETWORK()                                                               \
    do {                                                                                           \
        if (!PrivateNetwork::inside()) {                                                           \
            const PrivateNetwork::Outcome outcome = PrivateNetwork::runCurrentRowInside();         \
            if (!outcome.ran)                                                                      \
                QSKIP(qPrintable(outcome.skipReason));                                             \
            QVERIFY2(outcome.passed, outcome.output.constData());                                  \
            return;                                                                                \
        }                                                                                          \
    } while (false)
