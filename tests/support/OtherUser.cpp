/*
 * Picks the user `nobody` to act as, but only when running as root, and collects a forked child's
 * exit code.
 */
#include "support/OtherUser.h"

#include <cerrno>
#include <pwd.h>
#include <sys/wait.h>

namespace otheruser {

std::optional<std::pair<uid_t, gid_t>> find()
{
    const passwd* nobody = ::getpwnam("nobody");
    // A `nobody` that maps to uid 0 would not be another user.
    if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        return std::nullopt;
    return std::pair{nobody->pw_uid, nobody->pw_gid};
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace otheruser
