#include "kit/core/QuitSignals.h"

#include "kit/core/Log.h"
#include "kit/core/Termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kit {

namespace {
constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};
// [0] written by the handler, [1] read on the main thread.
int pair[2] = {-1, -1};

void onSignal(int number)
{
    // Only async-signal-safe calls here; a full pair (a flood of signals) loses nothing that matters.
    Termination::begin();
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(pair[0], &byte, 1);
    errno = saved;
}

void exitAtOnce(int) { ::_exit(0); }

void handleWith(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

const char* nameOf(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}
} // namespace

void QuitSignals::exitUntilInstalled()
{
    if (pair[0] < 0)
        handleWith(exitAtOnce);
}

bool QuitSignals::install()
{
    auto* app = QCoreApplication::instance();
    if (!app || pair[0] >= 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        qCWarning(lcKit) << "cannot make the socket pair for signals:" << qt_error_string(errno);
        // Not exit 0 with what is under way lost.
        handleWith(SIG_DFL);
        return false;
    }
    // The handler must never block, the reader never wait for a byte that is not there.
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(pair[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char numbers[16];
        const ssize_t got = ::read(pair[1], numbers, sizeof numbers);
        if (got <= 0)
            return;
        qCInfo(lcKit) << nameOf(numbers[0]) << "received: quitting";
        QCoreApplication::quit();
    });
    handleWith(onSignal);
    return true;
}

} // namespace kit
