// A slow disk for a test's child process, loaded with LD_PRELOAD: every fsync and fdatasync
// waits TALQO_SLOW_SYNC_MS milliseconds (as a network folder, a USB stick or a disk under heavy
// writing may) before it syncs.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

using Sync = int (*)(int);

void waitAsTheDisk()
{
    const char* value = std::getenv("TALQO_SLOW_SYNC_MS");
    const long ms = value ? std::strtol(value, nullptr, 10) : 0;
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    // A signal arriving meanwhile does not cut the wait short: the disk is no faster for it.
    while (ms > 0 && ::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int slowly(const char* name, int fd)
{
    const int saved = errno;
    waitAsTheDisk();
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
