// A slow disk for a test's child process, loaded with LD_PRELOAD: every fsync and fdatasync
// waits TALQO_SLOW_SYNC_MS milliseconds (as a network folder, a USB stick or a disk under heavy
// writing may) before it syncs. With TALQO_SYNC_LOG naming a file, each sync first appends a line
// there saying which thread called it: "fsync main 4242" from the process's main thread (the one
// that paints), "fsync thread 4250" from any other. With TALQO_SYNC_HOLD naming a file, each
// sync then waits for as long as that file is there: a test holds a save under way until it has
// seen what it looks for. With TALQO_SYNC_FAIL_WHILE naming a path, every sync fails with ENOSPC
// while something is at that path (a full disk, until the test makes room).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Sync = int (*)(int);

void logCaller(const char* name)
{
    const char* path = std::getenv("TALQO_SYNC_LOG");
    if (!path || !*path)
        return;
    const long thread = ::syscall(SYS_gettid);
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %s %ld\n", name, thread == ::getpid() ? "main" : "thread", thread);
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write of a short line to a file opened for appending: lines of threads never mix.
    [[maybe_unused]] const ssize_t written = ::write(fd, line, size_t(length));
    ::close(fd);
}

void waitAsTheDisk()
{
    const char* value = std::getenv("TALQO_SLOW_SYNC_MS");
    const long ms = value ? std::strtol(value, nullptr, 10) : 0;
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    // A signal arriving meanwhile does not cut the wait short: the disk is no faster for it.
    while (ms > 0 && ::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void waitForTheHold()
{
    const char* path = std::getenv("TALQO_SYNC_HOLD");
    if (!path || !*path)
        return;
    // Ten minutes at most: a test that went without letting it go does not leave a child behind.
    constexpr int kSteps = 60000;
    for (int step = 0; step < kSteps && ::access(path, F_OK) == 0; ++step) {
        timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

bool diskFull()
{
    const char* path = std::getenv("TALQO_SYNC_FAIL_WHILE");
    return path && *path && ::access(path, F_OK) == 0;
}

int slowly(const char* name, int fd)
{
    const int saved = errno;
    logCaller(name);
    waitAsTheDisk();
    waitForTheHold();
    if (diskFull()) {
        errno = ENOSPC;
        return -1;
    }
    errno = saved;
    static_assert(sizeof(void*) == sizeof(Sync));
    const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name));
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) int fsync(int fd) { return slowly("fsync", fd); }
__attribute__((visibility("default"))) int fdatasync(int fd) { return slowly("fdatasync", fd); }
}
