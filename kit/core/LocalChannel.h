#pragma once
#include <QString>
#include <functional>

namespace kit {

// A named socket between the processes of one user (Qt Network's local sockets, in the module
// `localsocket`, loaded on first use so that a launch does not load Qt Network). It carries one
// request, "come forward", and its answer. A `name` is a socket's path, or else (no '/' in it) a
// name in Linux's abstract namespace, which leaves no file behind.
class LocalChannel {
public:
    virtual ~LocalChannel() = default;

    // Serves `name` on the calling thread's event loop, replacing a socket that no process serves
    // any more (call it only while holding what makes the name yours). `asked` runs on that thread
    // for every request, after its answer has been sent.
    [[nodiscard]] virtual bool listen(const QString& name, std::function<void()> asked) = 0;

    // Sends the request to the server at `name` and waits at most `timeoutMs` for its answer;
    // false at once when nothing listens there.
    [[nodiscard]] virtual bool ask(const QString& name, int timeoutMs) = 0;
};

} // namespace kit
