#ifndef STDINCLOSED_H
#define STDINCLOSED_H

// Runs part of a test as in a host started with stdin closed: descriptor 0
// is free, so the next descriptor opened is 0, and code that takes 0 for
// "no descriptor" goes wrong or leaks it.

#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

namespace StdinClosed
{

// The descriptors open in this process, by number: from /proc, or where
// there is none (a private root) by asking each number below the limit.
inline QStringList openDescriptors()
{
    QStringList fds;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            const QString name = QString::fromLatin1(entry->d_name);
            if (entry->d_name[0] != '.' && name != QString::number(own))
                fds.append(name);
        }
        ::closedir(dir);
    } else {
        rlimit limit;
        const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        for (rlim_t fd = 0; fd < end; ++fd) {
            if (::fcntl(int(fd), F_GETFD) != -1)
                fds.append(QString::number(fd));
        }
    }
    fds.sort();
    return fds;
}

// Runs @p body with descriptor 0 closed, then gives stdin back. Returns the
// descriptors that @p body left open, 0 among them if it kept the one it
// got there; empty when it closed all it opened.
inline QStringList run(const std::function<void()> &body)
{
    const int saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    ::close(0);
    const QStringList before = openDescriptors();
    body();
    QStringList left = openDescriptors();
    for (const QString &fd : before)
        left.removeOne(fd);
    if (saved >= 0) {
        ::dup2(saved, 0);
        ::close(saved);
    }
    return left;
}

} // namespace StdinClosed

#endif // STDINCLOSED_H
