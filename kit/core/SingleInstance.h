#pragma once
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace kit {

// One process per data folder. The first launch on a folder holds `<folder>/instance.lock` for
// as long as it runs; a later launch finds it held and asks the holder to come forward instead
// of opening the folder itself:
//   SingleInstance instance(folder);
//   switch (instance.claim()) { case SingleInstance::Claim::First: ... }
//   instance.listen([] { /* raise the window */ return shown; });   // on the first, once launched
// The holder answers from a thread of its own, whatever its main thread is doing. One whose window
// cannot come forward yet says "later", and the launch asks again until it has come forward; one
// that is quitting says so to every request, and the launch waits for the lock to be let go,
// however long the holder's quit takes, and then has the folder.
// The lock is the kernel's (flock) on that file, so it goes with its process however that ends:
// a killed or crashed holder never keeps a launch out. The file itself stays, empty: nothing is
// written into it, and a link or anything but a regular file there is never opened as it. The
// holder answers on `<folder>/instance.socket`, or, where that path is too long for a socket, on
// a socket in a folder only the user may enter ($XDG_RUNTIME_DIR, else `kit-<uid>` in the
// temporary folder); either side talks only to a process of its own user.
class SingleInstance final {
public:
    enum class Claim {
        First,      // the folder is this process's
        Forwarded,  // another process has it and was asked to come forward
        Unanswered, // another process has it and did not answer
        Refused,    // the folder cannot be kept to one process (see refusal())
    };

    explicit SingleInstance(const QString& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // While the lock is held, asks its holder to come forward until it does or kLockMilliseconds
    // have passed; a holder that quits meanwhile leaves the folder to this process. A holder that
    // says "later" or that it is quitting is waited for as long as it keeps saying so (its main
    // thread may be busy, its saves slow), and kLockMilliseconds more once it falls silent.
    [[nodiscard]] Claim claim();

    // After claim() returned First: answers later launches on a thread of its own. Each runs
    // `forward` on the main thread, which says whether the process came forward (a window is
    // shown); the launch is told so once it has, and "later" while the main thread has not got
    // to it in kForwardMilliseconds. Once the application quits (a quit event reached
    // it, quitting() was called, or a quit signal arrived, even before the main thread has got to
    // it: Termination) nothing comes forward any more, nor does a window that came forward while
    // the quit began count: launches are told that this process is quitting.
    void listen(std::function<bool()> forward);

    // From now on, later launches are told that this process is quitting. A quit through the run
    // loop says so by itself; a quit path that bypasses it (Qt ending the process when its display
    // goes) calls this before it waits for its saves.
    static void quitting();

    // The process that holds the folder, 0 when unknown.
    [[nodiscard]] qint64 holder() const;

    // Why claim() refused the folder, for the person launching: what is in the way.
    [[nodiscard]] QString refusal() const { return refused; }

    // How long a launch waits for the folder's holder to come forward or to let the lock go.
    static constexpr int kLockMilliseconds = 10000;
    // How long the holder's listening thread waits for its main thread to come forward before it
    // answers "later".
    static constexpr int kForwardMilliseconds = 3000;
    // How often a launch asks a holder that said it is quitting whether it still is.
    static constexpr int kQuittingAskMilliseconds = 1000;

private:
    enum class Lock { Taken, Held, Failed };
    [[nodiscard]] Lock tryLock();
    // The socket's path; empty, with the reason in `refused`, when there is no private place for it.
    [[nodiscard]] QString channelName();

    QString folder;
    QString lockPath;
    int lockFd = -1;
    bool locked = false;
    QString refused;
    std::unique_ptr<QThread> listener;
    struct Handover;
    std::shared_ptr<Handover> handover;
};

} // namespace kit
