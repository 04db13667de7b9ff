#ifndef UNPRIVILEGED_H
#define UNPRIVILEGED_H

// Runs part of a test as an unprivileged user. To root every file is
// readable and writable, so cases about missing rights need another user;
// CI runs as root, and there the case runs in a child as "nobody".

#include "childprocess.h"

#include <functional>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace Unprivileged
{

// The user that run() runs as; fixtures it must own are chown'ed to it.
inline uid_t uid()
{
    if (::geteuid() != 0)
        return ::geteuid();
    const passwd *user = ::getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

inline gid_t gid()
{
    if (::geteuid() != 0)
        return ::getegid();
    const passwd *user = ::getpwnam("nobody");
    return user ? user->pw_gid : 65534;
}

// Returns what @p body returns (0 to 255), run in a child that has dropped
// root, or in this process when it is not root. Returns -1 when the child
// could not be started or could not drop root, -2 when it died.
inline int run(const std::function<int()> &body)
{
    if (::geteuid() != 0)
        return body();
    const uid_t userId = uid();
    const gid_t groupId = gid();
    const int status = ChildProcess::waitStatus([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(groupId) != 0 || ::setuid(userId) != 0 || ::geteuid() == 0)
            return 255;
        return body();
    });
    if (status == -1)
        return -1;
    if (!WIFEXITED(status))
        return -2;
    const int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

} // namespace Unprivileged

#endif // UNPRIVILEGED_H
