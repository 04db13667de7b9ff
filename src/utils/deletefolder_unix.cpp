#include "deletefolder_p.h"
#include "largefile_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The walk goes by descriptor, as rm -rf does: every sub-folder is opened
// relative to its parent with O_NOFOLLOW, and every entry is tested and
// removed relative to its folder's descriptor. A walk by path that lists
// first and recurses later deletes outside the tree when a sub-folder is
// swapped for a link in between; a descriptor walk also has no PATH_MAX.

namespace
{

// Descriptors kept open down one branch; deeper folders are closed and
// found again through ".." on the way back.
constexpr std::size_t MaxOpenLevels = 64;

struct Entry
{
    QString key; // the name as QDir::Name sorts it
    QByteArray name;
    unsigned char type; // a DT_ value; DT_UNKNOWN when the file system does not say
};

struct Level
{
    int fd;
    // Identify a closed folder when it is opened again through "..".
    dev_t dev;
    ino_t ino;
    std::vector<Entry> entries;
    std::size_t next;
};

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void addEntry(std::vector<Entry> &entries, const char *name, unsigned char type)
{
    if (isDotOrDotDot(name))
        return;
    const QByteArray bytes(name);
    entries.push_back(Entry {QFile::decodeName(bytes), bytes, type});
}

// Lists the folder open at @p fd once, hidden entries included, in the order
// of QDir::Name. A listing that fails part way keeps what it read.
std::vector<Entry> listFolder(int fd)
{
    std::vector<Entry> entries;
#ifdef __linux__
    // getdents64 on the descriptor itself: opendir would add an fstat and
    // an fcntl per folder that the walk has no use for.
    alignas(struct dirent64) char buffer[16384];
    for (;;) {
        const ssize_t size = ::getdents64(fd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (ssize_t offset = 0; offset < size;) {
            const auto *dirent = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            addEntry(entries, dirent->d_name, dirent->d_type);
            offset += dirent->d_reclen;
        }
    }
#else
    const int listFd = ::dup(fd);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return entries;
    }
    while (const struct dirent *dirent = ::readdir(dir))
        addEntry(entries, dirent->d_name, dirent->d_type);
    ::closedir(dir);
#endif
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

unsigned char typeOf(int dirFd, const Entry &entry)
{
    if (entry.type != DT_UNKNOWN)
        return entry.type;
    struct stat st;
    if (::fstatat(dirFd, entry.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISLNK(st.st_mode))
        return DT_LNK;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    if (S_ISREG(st.st_mode))
        return DT_REG;
    return DT_UNKNOWN;
}

// The caller's own rights, as QDir::Readable and QDir::Writable ask them.
bool mayReadAndWrite(int dirFd, const Entry &entry)
{
    return ::faccessat(dirFd, entry.name.constData(), R_OK | W_OK, 0) == 0;
}

void closeAll(const std::vector<Level> &levels)
{
    for (const Level &level : levels) {
        if (level.fd >= 0)
            ::close(level.fd);
    }
}

// Empties the folder open at @p rootFd, and closes it. The walk stops when a
// folder that it closed on the way down cannot be found again through "..".
//
// The type from the listing may be stale by the time an entry is handled;
// that is harmless: unlinkat never follows a link, a regular file cannot
// be unlinked as a folder nor a folder as a file, and a folder that became
// a link does not open with O_NOFOLLOW.
void removeContents(int rootFd)
{
    std::vector<Level> levels;
    levels.push_back(Level {rootFd, 0, 0, listFolder(rootFd), 0});
    std::size_t firstOpen = 0; // levels[firstOpen..] hold an open descriptor

    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.entries.size()) {
            const int fd = level.fd;
            levels.pop_back();
            if (levels.empty()) {
                ::close(fd);
                break;
            }
            Level &parent = levels.back();
            if (parent.fd < 0) {
                // ".." is never a link; the identity check catches a
                // folder that was moved while the walk was below it.
                parent.fd = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                struct stat st;
                if (parent.fd < 0 || ::fstat(parent.fd, &st) != 0 || st.st_dev != parent.dev
                    || st.st_ino != parent.ino) {
                    ::close(fd);
                    closeAll(levels);
                    return;
                }
                firstOpen = levels.size() - 1;
            }
            ::close(fd);
            ::unlinkat(parent.fd, parent.entries[parent.next - 1].name.constData(), AT_REMOVEDIR);
            continue;
        }

        const int fd = level.fd;
        const Entry &entry = level.entries[level.next++];
        switch (typeOf(fd, entry)) {
        case DT_LNK:
            // Removed as a link, never followed. A link's own rights are
            // not asked: they are all granted, and unlink ignores them.
            ::unlinkat(fd, entry.name.constData(), 0);
            break;
        case DT_REG:
            if (mayReadAndWrite(fd, entry))
                ::unlinkat(fd, entry.name.constData(), 0);
            break;
        case DT_DIR: {
            if (!mayReadAndWrite(fd, entry))
                break;
            const int childFd = ::openat(fd, entry.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0)
                break;
            if (levels.size() - firstOpen >= MaxOpenLevels) {
                Level &oldest = levels[firstOpen];
                struct stat st;
                if (::fstat(oldest.fd, &st) == 0) {
                    oldest.dev = st.st_dev;
                    oldest.ino = st.st_ino;
                    ::close(oldest.fd);
                    oldest.fd = -1;
                    ++firstOpen;
                }
            }
            levels.push_back(Level {childFd, 0, 0, listFolder(childFd), 0});
            break;
        }
        default:
            // FIFOs, sockets and devices are not listed, so they stay.
            break;
        }
    }
}

} // namespace

bool VellPublicPrivate::removeFolder(const QString &absolutePath)
{
    const QByteArray path = QFile::encodeName(absolutePath);
    // O_NOFOLLOW: a named path that is itself a link is not a folder here.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A folder that cannot be listed may still be empty and removable.
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    } else {
        removeContents(fd);
    }
    // The named folder alone; parents it leaves empty stay.
    return ::rmdir(path.constData()) == 0;
}
