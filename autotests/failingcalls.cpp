/*
 * Defines functions under the C library's own names, so calls to them land here first and either
 * fail, get an altered result or go on to the real function. The setters store what should happen
 * in file-level variables, which the wrappers read on each call. Those variables have no locking,
 * so set them while no other thread makes such calls. They outlast a test case until reset()
 * clears them. Calls that link to the plain names open and openat are not caught.
 */
#include "failingcalls.h"

#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QByteArray failingName;
int failingError = 0;
// Negative: fail without end; positive: failures still to come; 0: calls go through.
int failuresLeft = 0;
int failedInARow = 0;
int calls = 0;
int statxError = 0;
unsigned int statxDropped = 0;
ino_t reusingInode = 0;
ino_t reusedInode = 0;
int fileHandleError = 0;
int lowestOpen = -1;
int zeros = 0;

template<typename Function> Function next(const char *name)
{
    // RTLD_NEXT searches after the object that holds this code; a default search could find the
    // wrapper again and recurse without end. The cast is unchecked, so Function must match the
    // real signature.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument, which is there only when a file may be created.
mode_t modeOf(int flags, va_list arguments)
{
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared: a plain O_DIRECTORY
    // open passes no mode, and reading one would be undefined.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}
} // namespace

void FailingCalls::failOpenAt(const QByteArray &name, int error, int times)
{
    failingName = name;
    failingError = error;
    failuresLeft = times;
    failedInARow = 0;
    calls = 0;
}

int FailingCalls::openAtCalls()
{
    return calls;
}

void FailingCalls::failStatx(int error)
{
    statxError = error;
}

void FailingCalls::dropFromStatx(unsigned int mask)
{
    statxDropped = mask;
}

void FailingCalls::reportInodeAs(ino_t reusing, ino_t reused)
{
    reusingInode = reusing;
    reusedInode = reused;
}

void FailingCalls::failFileHandles(int error)
{
    fileHandleError = error;
}

void FailingCalls::openAbove(int lowest)
{
    lowestOpen = lowest;
}

int FailingCalls::openedAsZero()
{
    return zeros;
}

void FailingCalls::reset()
{
    zeros = 0;
    failOpenAt(QByteArray(), 0, 0);
    failStatx(0);
    dropFromStatx(0);
    reportInodeAs(0, 0);
    failFileHandles(0);
    openAbove(-1);
}

extern "C" int openat64(int dirFd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (!failingName.isEmpty() && failingName == path) {
        ++calls;
        // Checked before the failures left, so with -1 the calls 1 to 1,000 give the chosen error
        // and later ones EACCES.
        if (failedInARow >= 1000) {
            errno = EACCES;
            return -1;
        }
        if (failuresLeft != 0) {
            if (failuresLeft > 0)
                --failuresLeft;
            ++failedInARow;
            errno = failingError;
            return -1;
        }
        failedInARow = 0;
    }
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    const int fd = real(dirFd, path, flags, mode);
    zeros += fd == 0;
    return fd;
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    const int fd = real(path, flags, mode);
    // Counted before the move below, so a descriptor 0 counts even if the caller gets a higher
    // one.
    zeros += fd == 0;
    if (lowestOpen < 0 || fd < 0 || fd >= lowestOpen)
        return fd;
    // With lowestOpen 10 and fd 3, the caller gets 10 or above and 3 is free again. The duplicate
    // does not inherit close-on-exec, hence the two commands. If duplicating fails, the caller
    // gets -1 with that error, which close must not overwrite.
    const int moved = ::fcntl(fd, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, lowestOpen);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

extern "C" int statx(int dirFd, const char *path, int flags, unsigned int mask, struct statx *buffer)
{
    if (statxError != 0) {
        errno = statxError;
        return -1;
    }
    static const auto real = next<int (*)(int, const char *, int, unsigned int, struct statx *)>("statx");
    const int result = real(dirFd, path, flags, mask, buffer);
    if (result == 0) {
        // Just the mask bits are cleared; the fields keep their values, so a caller notices only
        // by testing stx_mask.
        buffer->stx_mask &= ~statxDropped;
        if (reusingInode != 0 && buffer->stx_ino == reusingInode)
            buffer->stx_ino = reusedInode;
    }
    return result;
}

extern "C" int name_to_handle_at(int dirFd, const char *path, struct file_handle *handle, int *mount, int flags)
{
    if (fileHandleError != 0) {
        errno = fileHandleError;
        return -1;
    }
    static const auto real = next<int (*)(int, const char *, struct file_handle *, int *, int)>("name_to_handle_at");
    return real(dirFd, path, handle, mount, flags);
}
