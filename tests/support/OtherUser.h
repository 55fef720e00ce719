#pragma once
#include <optional>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include <grp.h>

// Another user to act as (`nobody`), for what a process of another user may do; only root may
// become one, so empty otherwise.
namespace otheruser {

[[nodiscard]] std::optional<std::pair<uid_t, gid_t>> find();

// Runs `work` in a child as `user`, exiting with what it returns (100 when it cannot become the
// user). The child was forked from a process with threads: system calls only.
template <typename Work>
pid_t forkAs(std::pair<uid_t, gid_t> user, Work work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.second, user.second, user.second) != 0
            || ::setresuid(user.first, user.first, user.first) != 0)
            ::_exit(100);
        ::_exit(work());
    }
    return pid;
}

// The child's exit code, -1 when it did not exit.
int exitCodeOf(pid_t pid);

} // namespace otheruser
