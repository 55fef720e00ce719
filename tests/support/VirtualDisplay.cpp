#include "support/VirtualDisplay.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Xvfb says its number within a second when the machine is idle; a busy one may take far longer.
constexpr int kStartTimeoutMs = 30000;
constexpr int kDisplayFd = 3;

} // namespace

VirtualDisplay::VirtualDisplay(bool own)
    : own(own)
{
    if (!own)
        display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty())
        return;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    // The server writes its display number to the pipe once it accepts clients, and ends with
    // this process even when it dies without running its destructors.
    const QByteArray fd = QByteArray::number(kDisplayFd);
    const pid_t parent = getpid();
    server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        if (ready[1] == kDisplayFd)
            fcntl(kDisplayFd, F_SETFD, 0);
        else
            dup2(ready[1], kDisplayFd);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (server < 0) {
        close(ready[0]);
        return;
    }
    QByteArray number;
    pollfd waiting{ready[0], POLLIN, 0};
    char buffer[16];
    while (!number.endsWith('\n') && poll(&waiting, 1, kStartTimeoutMs) > 0) {
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    close(ready[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = -1;
        return;
    }
    display = QStringLiteral(":") + QString::fromLatin1(number);
    if (!own)
        qputenv("DISPLAY", display.toLatin1());
}

VirtualDisplay::~VirtualDisplay()
{
    if (server <= 0)
        return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    if (!own)
        qunsetenv("DISPLAY");
}

void VirtualDisplay::crash()
{
    if (server <= 0)
        return;
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    server = -1;
}
