#ifndef MOUNTNAMESPACE_H
#define MOUNTNAMESPACE_H

// Enters a mount namespace of its own, for a test child that mounts
// file systems: what it mounts there is gone when it exits.

#include <QByteArray>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace MountNamespace
{

inline bool writeProcFile(const char *path, const QByteArray &content)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return written;
}

// As root a mount namespace alone; otherwise, or where root may not have
// one, inside a user namespace that maps this user to root. Mounts made
// afterwards do not propagate back. False when the system gives neither.
inline bool enter()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    bool entered = uid == 0 && ::unshare(CLONE_NEWNS) == 0;
    if (!entered && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        entered = writeProcFile("/proc/self/setgroups", "deny")
            && writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            && writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
    }
    return entered && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace MountNamespace

#endif // MOUNTNAMESPACE_H
