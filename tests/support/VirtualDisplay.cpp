#include "support/VirtualDisplay.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kStartTimeoutMs = 5000;
constexpr int kDisplayFd = 3;

} // namespace

VirtualDisplay::VirtualDisplay()
{
    display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty())
        return;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    // The server writes its display number to the pipe once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], kDisplayFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray fd = QByteArray::number(kDisplayFd);
    char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>(fd.constData()),
                    const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x1024x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
        server = -1;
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
    qputenv("DISPLAY", display.toLatin1());
}

VirtualDisplay::~VirtualDisplay()
{
    if (server <= 0)
        return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    qunsetenv("DISPLAY");
}
