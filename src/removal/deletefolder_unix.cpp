#include "deletefolder_p.h"
#include "largefile_p.h"
#include "listing_unix_p.h"
#include "removalreport_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif

// The walk goes by descriptor, as rm -rf does: the named folder is opened
// relative to its parent, every sub-folder relative to its own parent with
// O_NOFOLLOW, and every entry is tested and removed relative to its folder's
// descriptor. A walk by path that lists first and recurses later deletes
// outside the tree when a sub-folder is swapped for a link in between; a
// descriptor walk also has no PATH_MAX.

namespace
{

using VellPublicPrivate::Listing;
using VellPublicPrivate::RemovalReport;
using VellPublicPrivate::SystemError;
using Failure = RemovalReport::Failure;
using Finding = RemovalReport::Finding;
using Why = RemovalReport::Why;

// Descriptors kept open down one branch; deeper folders are closed and
// found again through ".." on the way back.
constexpr std::size_t MaxOpenLevels = 64;

#ifdef O_PATH
// Enough to stat a folder and to remove entries in it; needs no read right.
constexpr int ParentFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int ParentFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#ifdef O_PATH
// The named folder, link or not, whatever its rights.
constexpr int HeldFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int HeldFlags = FolderFlags | O_NONBLOCK;
#endif

// Closes its descriptor when it goes, also when an allocation fails part way.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// The kernel's handle of the file open at @p fd, which holds the inode's
// generation, and the id of its mount; false where the file system or the
// system has none.
bool fileHandle(int fd, QByteArray *handle, int *mount)
{
#ifdef __linux__
    alignas(struct file_handle) unsigned char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ];
    auto *header = reinterpret_cast<struct file_handle *>(buffer);
    header->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(fd, "", header, &mountId, AT_EMPTY_PATH) != 0)
        return false;
    if (handle) {
        *handle = QByteArray(reinterpret_cast<const char *>(&header->handle_type), sizeof(int))
            + QByteArray(reinterpret_cast<const char *>(header->f_handle), int(header->handle_bytes));
    }
    if (mount)
        *mount = mountId;
    return true;
#else
    Q_UNUSED(fd);
    Q_UNUSED(handle);
    Q_UNUSED(mount);
    return false;
#endif
}

// What a folder is: device and inode, the mount it belongs to where the
// system tells (0 where it does not), and what tells it from a later folder
// that gets its freed inode number: the birth time where the file system
// keeps one, and the file handle of a folder the walk closes.
struct Identity
{
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t mount = 0;
    std::int64_t birthSeconds = 0;
    std::uint32_t birthNanoseconds = 0;
    bool hasBirth = false;
    QByteArray handle;

    bool isSameFile(const Identity &other) const { return dev == other.dev && ino == other.ino; }
    // A bind mount of a folder from the same device differs in its mount id only.
    bool isSameMount(const Identity &other) const
    {
        return dev == other.dev && (mount == 0 || other.mount == 0 || mount == other.mount);
    }
    // The folder found again through "..": @p found must match all that was
    // known of this one.
    bool isFoundAgainIn(const Identity &found, int fd) const
    {
        if (!isSameFile(found) || !isSameMount(found))
            return false;
        if (hasBirth
            && (!found.hasBirth || found.birthSeconds != birthSeconds || found.birthNanoseconds != birthNanoseconds))
            return false;
        QByteArray foundHandle;
        return handle.isEmpty() || (fileHandle(fd, &foundHandle, nullptr) && foundHandle == handle);
    }
};

bool identify(int fd, Identity &id)
{
    id = Identity();
    bool known = false;
#if defined(__linux__) && defined(STATX_INO)
#ifdef STATX_MNT_ID
    constexpr unsigned int mountMask = STATX_MNT_ID;
#else
    constexpr unsigned int mountMask = 0;
#endif
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME | mountMask, &stx) == 0) {
        id.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        id.ino = stx.stx_ino;
#ifdef STATX_MNT_ID
        if (stx.stx_mask & STATX_MNT_ID)
            id.mount = stx.stx_mnt_id;
#endif
        if (stx.stx_mask & STATX_BTIME) {
            id.hasBirth = true;
            id.birthSeconds = stx.stx_btime.tv_sec;
            id.birthNanoseconds = stx.stx_btime.tv_nsec;
        }
        known = true;
    }
#endif
    if (!known) {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return false;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    // Older systems: the mount id of the file handle, where there is one.
    int mount = 0;
    if (id.mount == 0 && fileHandle(fd, nullptr, &mount))
        id.mount = std::uint64_t(unsigned(mount));
    return true;
}

unsigned char typeOf(int dirFd, const char *name, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type;
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISLNK(st.st_mode))
        return DT_LNK;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    if (S_ISREG(st.st_mode))
        return DT_REG;
    return DT_FIFO; // or a socket or a device: all stay alike
}

// The caller's own rights, as QDir::Readable and QDir::Writable ask them.
bool mayReadAndWrite(int dirFd, const char *name)
{
    return ::faccessat(dirFd, name, R_OK | W_OK, 0) == 0;
}

// Opens the sub-folder @p name of @p dirFd. Where no mount id tells a bind
// mount from its parent, the system is asked not to cross into another
// mount at all (EXDEV).
int openFolder(int dirFd, const char *name, bool stayOnMount)
{
#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_NO_XDEV)
    if (stayOnMount && !VellPublicPrivate::noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = FolderFlags;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const int fd = int(::syscall(SYS_openat2, dirFd, name, &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != EINVAL && errno != EPERM))
            return fd;
        if (errno == ENOSYS)
            VellPublicPrivate::noOpenat2.store(true, std::memory_order_relaxed);
    }
#else
    Q_UNUSED(stayOnMount);
#endif
    return ::openat(dirFd, name, FolderFlags);
}

struct Level
{
    Fd fd; // closed while the walk is deeper than MaxOpenLevels below it
    Identity id;
    Listing listing;
    int staying; // entries that stayed before it was entered
};

// Whether @p name in the folder open at @p dirFd is the folder @p id, which
// the caller holds open.
bool namesFolder(int dirFd, const char *name, const Identity &id)
{
    struct stat st;
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_dev == id.dev
        && st.st_ino == id.ino;
}

// Whether the folder open for listing at @p fd was removed: a removed
// folder can no longer be listed, whatever the file system keeps of its
// link count (overlayfs keeps it).
bool isRemoved(int fd)
{
#ifdef __linux__
    alignas(struct dirent64) char buffer[1024];
    return ::getdents64(fd, buffer, sizeof buffer) < 0 && errno == ENOENT;
#else
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
#endif
}

// Names the entries of the emptied folder open at @p fd, whose path from
// the named folder is @p prefix: none of them was in its listing. Only for
// a reason: they cost a reading of the folder. False when it holds nothing
// (any more).
bool madeMeanwhile(RemovalReport &report, int fd, const QByteArray &prefix)
{
    if (!report.detailed())
        return true;
    bool any = false;
    VellPublicPrivate::forEachEntry(fd, [&](const char *entry) {
        any = true;
        report.stays(Why::MadeMeanwhile, 0, [&] { return QFile::decodeName(prefix + entry); });
        return true;
    });
    return any;
}

class Walk
{
public:
    Walk(const Identity &root, RemovalReport &report)
        : m_root(root)
        , m_report(report)
    {
    }

    // Empties the folder open at @p fd. Stops when a folder that it closed
    // on the way down cannot be found again through "..".
    //
    // The type from the listing may be stale by the time an entry is
    // handled; that is harmless: unlinkat never follows a link, a regular
    // file cannot be unlinked as a folder nor a folder as a file, and a
    // folder that became a link does not open with O_NOFOLLOW. An entry
    // listed as a file or a link that was replaced by a FIFO, a socket or a
    // device meanwhile is unlinked in its place, unopened.
    void run(Fd fd, const Identity &id)
    {
        push(std::move(fd), id);
        for (;;) {
            Level &level = m_levels.back();
            if (level.listing.next(level.fd.get()))
                handle(level);
            else if (m_levels.size() == 1 || !leave())
                return;
        }
    }

private:
    // Removes one entry of the deepest level, or goes down into it.
    void handle(const Level &level)
    {
        const char *name = level.listing.name();
        const int dirFd = level.fd.get();
        switch (typeOf(dirFd, name, level.listing.type())) {
        case DT_LNK:
            // Removed as a link, never followed. A link's own rights are
            // not asked: they are all granted, and unlink ignores them.
            unlink(dirFd, name, 0);
            break;
        case DT_REG:
            if (mayReadAndWrite(dirFd, name))
                unlink(dirFd, name, 0);
            else
                failed(name, errno);
            break;
        case DT_DIR:
            if (mayReadAndWrite(dirFd, name))
                enter(name);
            else
                failed(name, errno);
            break;
        case DT_UNKNOWN:
            failed(name, errno);
            break;
        default:
            // FIFOs, sockets and devices are listed but left alone: they
            // stay, and so does their folder.
            failed(name, Why::NotFileNorFolder, 0);
            break;
        }
    }

    void unlink(int dirFd, const char *name, int flags)
    {
        if (::unlinkat(dirFd, name, flags) != 0)
            failed(name, errno);
    }

    // Opens the sub-folder @p name of the deepest level and goes down into
    // it, unless it is the root or lies on another mount: that stays, and so
    // does its folder.
    void enter(const char *name)
    {
        const Identity &parentId = m_levels.back().id;
        Fd child = openSubFolder(name, parentId.mount == 0);
        if (!child.isOpen()) {
            if (errno == EXDEV)
                found(Finding::MountPoint, name);
            else
                failed(name, errno);
            return;
        }
        Identity id;
        if (!identify(child.get(), id)) {
            failed(name, errno);
            return;
        }
        if (id.isSameFile(m_root)) {
            found(Finding::RootInside, name);
            return;
        }
        if (!id.isSameMount(parentId)) {
            found(Finding::MountPoint, name);
            return;
        }
        if (m_levels.size() - m_firstOpen >= MaxOpenLevels)
            closeOldest();
        push(std::move(child), id);
    }

    // Lists the folder open at @p fd, whose identity is @p id, as the
    // deepest level.
    void push(Fd fd, const Identity &id)
    {
        Level level {std::move(fd), id, Listing(), m_report.staying()};
        level.listing.read(level.fd.get());
        m_levels.push_back(std::move(level));
    }

    Fd openSubFolder(const char *name, bool stayOnMount)
    {
        for (;;) {
            const int fd = openFolder(m_levels.back().fd.get(), name, stayOnMount);
            if (fd >= 0)
                return Fd(fd);
            // Out of descriptors: give back the ones above and find them
            // again later, as for a deep tree.
            if ((errno != EMFILE && errno != ENFILE) || !closeOldest()) {
                const int error = errno;
                return (errno = error, Fd());
            }
        }
    }

    // Closes the highest open level but the deepest. Only a folder that can
    // be told from a later one with its inode number is closed: without a
    // birth time or a file handle, the levels stay open, as many as the
    // descriptors allow.
    bool closeOldest()
    {
        // The named folder's descriptor stays open: it is looked for again
        // at the end.
        m_firstOpen = std::max<std::size_t>(m_firstOpen, 1);
        if (m_firstOpen + 1 >= m_levels.size())
            return false;
        Level &level = m_levels[m_firstOpen];
        const int error = errno;
        if (!fileHandle(level.fd.get(), &level.id.handle, nullptr) && !level.id.hasBirth) {
            errno = error;
            return false;
        }
        level.fd.reset();
        ++m_firstOpen;
        errno = error;
        return true;
    }

    // Goes back up from an emptied sub-folder and removes it.
    bool leave()
    {
        Level done = std::move(m_levels.back());
        m_levels.pop_back();
        Level &parent = m_levels.back();
        const char *name = parent.listing.name();
        if (!parent.fd.isOpen()) {
            // ".." is never a link; the identity check catches a folder
            // that was moved while the walk was below it, and a new folder
            // that reuses the inode number of one that was removed.
            parent.fd = Fd(::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            Identity id;
            if (!parent.fd.isOpen() || !identify(parent.fd.get(), id)
                || !parent.id.isFoundAgainIn(id, parent.fd.get())) {
                parent.fd.reset();
                found(Finding::Moved, name);
                return false;
            }
            m_firstOpen = m_levels.size() - 1;
        }
        if (::unlinkat(parent.fd.get(), name, AT_REMOVEDIR) != 0) {
            const int error = errno;
            // Entries inside that stayed name it already; else what keeps
            // it was made after its listing.
            if (error != ENOTEMPTY && error != EEXIST)
                failed(name, error);
            else if (m_report.staying() == done.staying && !madeMeanwhile(m_report, done.fd.get(), pathOf(name) + '/'))
                failed(name, error);
        }
        return true;
    }

    // The path of @p name in the deepest level, from the named folder.
    QByteArray pathOf(const char *name) const
    {
        QByteArray path;
        for (std::size_t i = 0; i + 1 < m_levels.size(); ++i) {
            path += m_levels[i].listing.name();
            path += '/';
        }
        return path + name;
    }

    void found(Finding finding, const char *name)
    {
        m_report.found(finding, [&] { return QFile::decodeName(pathOf(name)); });
    }

    void failed(const char *name, int error)
    {
        // Gone meanwhile: nothing is left of it.
        if (error == ENOENT)
            return;
        failed(name, Why::Error, SystemError(error));
    }

    void failed(const char *name, Why why, SystemError error)
    {
        m_report.stays(why, error, [&] { return QFile::decodeName(pathOf(name)); });
    }

    Identity m_root;
    RemovalReport &m_report;
    std::vector<Level> m_levels;
    std::size_t m_firstOpen = 0; // m_levels[m_firstOpen..] hold an open descriptor
};

} // namespace

std::atomic<bool> VellPublicPrivate::noOpenat2 {false};

bool VellPublicPrivate::removeFolder(const NativePath &native, RemovalReport &report)
{
    // The parent and the last component; the system resolves every
    // component of the parent, ".." and links included, as it would for
    // rmdir. Trailing slashes name the same folder.
    int end = native.size();
    while (end > 0 && native.at(end - 1) == '/')
        --end;
    if (end == 0) { // "/" and its spellings
        report.fail(Failure::Root);
        return false;
    }
    const int slash = native.lastIndexOf('/', end - 1);
    const QByteArray name = native.mid(slash + 1, end - slash - 1);
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);

    Identity rootId;
    {
        const Fd root(::open("/", ParentFlags));
        if (!root.isOpen() || !identify(root.get(), rootId)) {
            report.failAbout(Failure::NotFound, SystemError(errno), [] { return QStringLiteral("/"); });
            return false;
        }
    }
    const Fd parent(::open(parentPath.constData(), ParentFlags));
    if (!parent.isOpen()) {
        report.failAbout(Failure::NotFound, SystemError(errno), [&] { return QFile::decodeName(parentPath); });
        return false;
    }

    // The named entry itself, never what a link leads to (O_NOFOLLOW), held
    // until the end: while it is held its inode number cannot pass to
    // another file, so device and inode tell it wherever it is looked for
    // again. The walk keeps this descriptor open throughout; a folder that
    // cannot be listed, which may still be empty and removable, is held by
    // one that needs no right on it.
    Fd folder(::openat(parent.get(), name.constData(), FolderFlags));
    const int openError = folder.isOpen() ? 0 : errno;
    Fd unlisted;
    if (!folder.isOpen())
        unlisted = Fd(::openat(parent.get(), name.constData(), HeldFlags));
    const bool listable = folder.isOpen();
    const int held = listable ? folder.get() : unlisted.get();
    // What it is: by the descriptor held, else by its name.
    struct stat st;
    const bool isHeld = held >= 0 && ::fstat(held, &st) == 0;
    const int heldError = isHeld ? 0 : errno;
    if (!isHeld && ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        report.fail(Failure::NotFound, SystemError(errno));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        report.fail(Failure::Link);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        report.fail(Failure::NotAFolder);
        return false;
    }
    if (!isHeld) {
        report.fail(Failure::Stays, SystemError(heldError), SystemError(openError));
        return false;
    }
    Identity id;
    if (!identify(held, id)) {
        report.fail(Failure::NotFound, SystemError(errno));
        return false;
    }
    // The root, by what it is rather than how it is spelt: a bind mount of
    // it counts too.
    if (id.isSameFile(rootId)) {
        report.fail(Failure::Root);
        return false;
    }

    Walk walk(rootId, report);
    if (listable)
        walk.run(std::move(folder), id);

    // The named folder alone, and only the one that was walked: a folder
    // put in its place meanwhile stays. Parents it leaves empty stay too.
    // Between this check and unlinkat no call closes the window: what is
    // swapped in there goes instead, if it is an empty folder, and the
    // check after it tells.
    if (!namesFolder(parent.get(), name.constData(), id)) {
        report.fail(Failure::Replaced);
        return false;
    }
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0) {
        const int error = errno;
        // Emptied, and nothing inside stayed: what is there was made after
        // the listing.
        if ((error == ENOTEMPTY || error == EEXIST) && report.staying() == 0
            && report.finding() == RemovalReport::Finding::None) {
            const Fd listed(::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (listed.isOpen())
                madeMeanwhile(report, listed.get(), QByteArray());
        }
        report.fail(Failure::Stays, SystemError(error), SystemError(openError));
        return false;
    }
    // True means gone: the folder that was walked is removed (a folder moved
    // away and replaced by an empty one just before unlinkat lives on under
    // its new name), and its parent no longer leads to it.
    // Where the folder could not be listed and the file system keeps link
    // counts, the parent alone tells.
    if (namesFolder(parent.get(), name.constData(), id)) {
        report.fail(Failure::Stays);
        return false;
    }
    if (listable && !isRemoved(held)) {
        report.fail(Failure::LivesOn);
        return false;
    }
    return true;
}
