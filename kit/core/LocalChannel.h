#pragma once
#include <QString>
#include <functional>

namespace kit {

// A socket in the file system between the processes of one user (Qt Network's local sockets, in
// the module `localsocket`, loaded on first use so that a launch does not load Qt Network). It
// carries one request, "come forward", and its answer: "came forward", "later" from a process whose
// window cannot come forward yet (its main thread is busy), or "quitting" from a process on its way
// out. Each side looks at the other's user (SO_PEERCRED): a server answers only its own
// user, and a request goes only to a server of it.
class LocalChannel {
public:
    enum class Reply {
        Answered,  // the server came forward
        Later,     // the server is alive and comes forward as soon as its window can
        Quitting,  // the server's process is quitting: what it holds is let go once it has gone
        None,      // nothing listens at `path`, or no answer in time
        OtherUser, // a process of another user serves `path`; nothing was sent
    };

    virtual ~LocalChannel() = default;

    // Serves `path` on the calling thread's event loop, replacing a socket that no process serves
    // any more (call it only while holding what makes the path yours). `asked` runs on that thread
    // for every request of this user (it may wait a little) and says what to answer: Answered,
    // Later or Quitting; None closes the request unanswered.
    [[nodiscard]] virtual bool listen(const QString& path, std::function<Reply()> asked) = 0;

    // Sends the request to the server at `path` and waits at most `timeoutMs` for its answer;
    // None at once when nothing listens there, or when the server closes the request unanswered.
    // `serverUser` is set to the server's user id.
    [[nodiscard]] virtual Reply ask(const QString& path, int timeoutMs, uint* serverUser) = 0;
};

} // namespace kit
