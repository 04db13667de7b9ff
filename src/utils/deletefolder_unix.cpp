#include "deletefolder_p.h"
#include "largefile_p.h"
#include "vellpublic_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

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

// The walk goes by descriptor, as rm -rf does: the named folder is opened
// relative to its parent, every sub-folder relative to its own parent with
// O_NOFOLLOW, and every entry is tested and removed relative to its folder's
// descriptor. A walk by path that lists first and recurses later deletes
// outside the tree when a sub-folder is swapped for a link in between; a
// descriptor walk also has no PATH_MAX.

namespace
{

// Descriptors kept open down one branch; deeper folders are closed and
// found again through ".." on the way back.
constexpr std::size_t MaxOpenLevels = 64;

#ifdef O_PATH
// Enough to stat a folder and to remove entries in it; needs no read right.
constexpr int ParentFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int ParentFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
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

// What a folder is: device and inode, and the mount it belongs to where
// the system tells (0 where it does not).
struct Identity
{
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t mount = 0;

    bool isSameFile(const Identity &other) const { return dev == other.dev && ino == other.ino; }
    // A bind mount of a folder from the same device differs in its mount id only.
    bool isSameMount(const Identity &other) const
    {
        return dev == other.dev && (mount == 0 || other.mount == 0 || mount == other.mount);
    }
};

bool identify(int fd, Identity &id)
{
#if defined(__linux__) && defined(STATX_MNT_ID)
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &stx) == 0) {
        id.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        id.ino = stx.stx_ino;
        id.mount = (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
        return true;
    }
#endif
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    id = Identity {st.st_dev, st.st_ino, 0};
    return true;
}

// One folder's listing. The names lie one after another, each ended by a
// NUL; a name that is not plain ASCII also has its decoded form, in UTF-16,
// which is what QDir::Name sorts by. Two small offsets per entry instead of
// a QString and a QByteArray each keep a folder of a million entries within
// a few tens of megabytes.
class Listing
{
public:
    struct Entry
    {
        std::uint32_t name;
        std::uint32_t wide; // NoWide: the name is ASCII, its bytes are its key
        unsigned char type; // a DT_ value; DT_UNKNOWN when the file system does not say
    };
    static constexpr std::uint32_t NoWide = std::numeric_limits<std::uint32_t>::max();
    // Beyond this the listing ends: more than any folder holds.
    static constexpr int MaxChars = std::numeric_limits<int>::max() / 2;

    // False when the listing cannot hold more, which ends it.
    bool add(const char *name, unsigned char type)
    {
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            return true;
        const int length = int(std::strlen(name)) + 1;
        if (m_names.size() >= MaxChars - length)
            return false;
        Entry entry {std::uint32_t(m_names.size()), NoWide, type};
        m_names.append(name, length);
        if (std::any_of(name, name + length, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            const QString decoded = QFile::decodeName(QByteArray::fromRawData(name, length - 1));
            if (m_wide.size() >= MaxChars - decoded.size() - 1)
                return false;
            entry.wide = std::uint32_t(m_wide.size());
            m_wide.append(decoded).append(QChar(0));
        }
        m_entries.push_back(entry);
        return true;
    }

    void sort()
    {
        std::sort(m_entries.begin(), m_entries.end(), [this](const Entry &a, const Entry &b) { return before(a, b); });
    }

    std::size_t size() const { return m_entries.size(); }
    const Entry &at(std::size_t i) const { return m_entries[i]; }
    const char *name(const Entry &entry) const { return m_names.constData() + entry.name; }

private:
    // QString::compare on the decoded names: UTF-16 code units, the shorter
    // first; names that decode alike go by their bytes.
    bool before(const Entry &a, const Entry &b) const
    {
        const char *x = name(a);
        const char *y = name(b);
        if (a.wide != NoWide || b.wide != NoWide) {
            const auto *wide = reinterpret_cast<const char16_t *>(m_wide.constData());
            const char16_t *wx = a.wide == NoWide ? nullptr : wide + a.wide;
            const char16_t *wy = b.wide == NoWide ? nullptr : wide + b.wide;
            for (std::size_t i = 0;; ++i) {
                const char16_t cx = wx ? wx[i] : char16_t(static_cast<unsigned char>(x[i]));
                const char16_t cy = wy ? wy[i] : char16_t(static_cast<unsigned char>(y[i]));
                if (cx != cy)
                    return cx < cy;
                if (cx == 0)
                    break;
            }
        }
        return std::strcmp(x, y) < 0;
    }

    // Qt's own containers: std::vector<char> would export its instances.
    QByteArray m_names;
    QString m_wide;
    std::vector<Entry> m_entries;
};

// Lists the folder open at @p fd once, hidden entries included, in the order
// of QDir::Name. A listing that fails part way keeps what it read.
Listing listFolder(int fd)
{
    Listing listing;
#ifdef __linux__
    // getdents64 on the descriptor itself: opendir would add an fstat and
    // an fcntl per folder, and a descriptor, that the walk has no use for.
    alignas(struct dirent64) char buffer[32768];
    for (bool more = true; more;) {
        const ssize_t size = ::getdents64(fd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (ssize_t offset = 0; offset < size && more;) {
            const auto *dirent = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            more = listing.add(dirent->d_name, dirent->d_type);
            offset += dirent->d_reclen;
        }
    }
#else
    const int listFd = ::dup(fd);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return listing;
    }
    // Closed also when an allocation fails while listing.
    const struct Closer
    {
        DIR *dir;
        ~Closer() { ::closedir(dir); }
    } closer {dir};
    while (const struct dirent *dirent = ::readdir(dir)) {
        if (!listing.add(dirent->d_name, dirent->d_type))
            break;
    }
#endif
    listing.sort();
    return listing;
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
    return DT_UNKNOWN;
}

// The caller's own rights, as QDir::Readable and QDir::Writable ask them.
bool mayReadAndWrite(int dirFd, const char *name)
{
    return ::faccessat(dirFd, name, R_OK | W_OK, 0) == 0;
}

struct Level
{
    Fd fd; // closed while the walk is deeper than MaxOpenLevels below it
    Identity id;
    Listing listing;
    std::size_t next = 0;
};

class Walk
{
public:
    // Empties the folder open at @p fd. Stops when a folder that it closed
    // on the way down cannot be found again through "..".
    //
    // The type from the listing may be stale by the time an entry is
    // handled; that is harmless: unlinkat never follows a link, a regular
    // file cannot be unlinked as a folder nor a folder as a file, and a
    // folder that became a link does not open with O_NOFOLLOW.
    void run(Fd fd, const Identity &id)
    {
        Listing listing = listFolder(fd.get());
        m_levels.push_back(Level {std::move(fd), id, std::move(listing), 0});
        for (;;) {
            Level &level = m_levels.back();
            if (level.next < level.listing.size())
                handle(level, level.listing.at(level.next++));
            else if (m_levels.size() == 1 || !leave())
                return;
        }
    }

private:
    // Removes one entry of the deepest level, or goes down into it.
    void handle(const Level &level, const Listing::Entry &entry)
    {
        const char *name = level.listing.name(entry);
        const int dirFd = level.fd.get();
        switch (typeOf(dirFd, name, entry.type)) {
        case DT_LNK:
            // Removed as a link, never followed. A link's own rights are
            // not asked: they are all granted, and unlink ignores them.
            ::unlinkat(dirFd, name, 0);
            break;
        case DT_REG:
            if (mayReadAndWrite(dirFd, name))
                ::unlinkat(dirFd, name, 0);
            break;
        case DT_DIR:
            if (mayReadAndWrite(dirFd, name))
                enter(name);
            break;
        default:
            // FIFOs, sockets and devices are listed but left alone: they
            // stay, and so does their folder.
            break;
        }
    }

    // Opens the sub-folder @p name of the deepest level and goes down into
    // it, unless it lies on another mount: that stays, and so does its folder.
    void enter(const char *name)
    {
        Fd child = openSubFolder(name);
        Identity id;
        if (!child.isOpen() || !identify(child.get(), id) || !id.isSameMount(m_levels.back().id))
            return;
        if (m_levels.size() - m_firstOpen >= MaxOpenLevels)
            closeOldest();
        Listing listing = listFolder(child.get());
        m_levels.push_back(Level {std::move(child), id, std::move(listing), 0});
    }

    Fd openSubFolder(const char *name)
    {
        for (;;) {
            const int fd = ::openat(m_levels.back().fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                return Fd(fd);
            // Out of descriptors: give back the ones above and find them
            // again later, as for a deep tree.
            if ((errno != EMFILE && errno != ENFILE) || !closeOldest())
                return Fd();
        }
    }

    // Closes the highest open level but the deepest.
    bool closeOldest()
    {
        if (m_firstOpen + 1 >= m_levels.size())
            return false;
        m_levels[m_firstOpen++].fd.reset();
        return true;
    }

    // Goes back up from an emptied sub-folder and removes it.
    bool leave()
    {
        Level done = std::move(m_levels.back());
        m_levels.pop_back();
        Level &parent = m_levels.back();
        if (!parent.fd.isOpen()) {
            // ".." is never a link; the identity check catches a folder
            // that was moved while the walk was below it.
            parent.fd = Fd(::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            Identity id;
            if (!parent.fd.isOpen() || !identify(parent.fd.get(), id) || !id.isSameFile(parent.id))
                return false;
            m_firstOpen = m_levels.size() - 1;
        }
        done.fd.reset();
        ::unlinkat(parent.fd.get(), parent.listing.name(parent.listing.at(parent.next - 1)), AT_REMOVEDIR);
        return true;
    }

    std::vector<Level> m_levels;
    std::size_t m_firstOpen = 0; // m_levels[m_firstOpen..] hold an open descriptor
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool VellPublicPrivate::removeFolder(const QString &path, QString *reason)
{
    // The parent and the last component; the system resolves every
    // component of the parent, ".." and links included, as it would for
    // rmdir. Trailing slashes name the same folder.
    const QByteArray native = QFile::encodeName(path);
    int end = native.size();
    while (end > 0 && native.at(end - 1) == '/')
        --end;
    if (end == 0) { // "/" and its spellings
        explain(reason, [] { return QStringLiteral("the root is never removed"); });
        return false;
    }
    const int slash = native.lastIndexOf('/', end - 1);
    const QByteArray name = native.mid(slash + 1, end - slash - 1);
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);

    Identity rootId;
    {
        const Fd root(::open("/", ParentFlags));
        if (!root.isOpen() || !identify(root.get(), rootId))
            return false;
    }
    const Fd parent(::open(parentPath.constData(), ParentFlags));
    if (!parent.isOpen()) {
        const int error = errno;
        explain(reason, [&] { return QStringLiteral("cannot open the parent folder: %1").arg(errorText(error)); });
        return false;
    }

    // O_NOFOLLOW: a named path that is itself a link is not a folder here.
    Fd folder(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Identity id;
    if (folder.isOpen()) {
        if (!identify(folder.get(), id))
            return false;
    } else {
        // A folder that cannot be listed may still be empty and removable.
        struct stat st;
        if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            explain(reason, [&] { return QStringLiteral("not found: %1").arg(errorText(error)); });
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            explain(reason, [] { return QStringLiteral("the path is a symbolic link; links are never followed"); });
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            explain(reason, [] { return QStringLiteral("not a folder"); });
            return false;
        }
        id = Identity {st.st_dev, st.st_ino, 0};
    }
    // The root, by what it is rather than how it is spelt: a bind mount of
    // it counts too.
    if (id.isSameFile(rootId)) {
        explain(reason, [] { return QStringLiteral("the path leads to the root, which is never removed"); });
        return false;
    }

    if (folder.isOpen())
        Walk().run(std::move(folder), id);

    // The named folder alone, and only the one that was walked: a folder
    // put in its place meanwhile stays. Parents it leaves empty stay too.
    struct stat st;
    if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
        || st.st_dev != id.dev || st.st_ino != id.ino) {
        explain(reason, [] { return QStringLiteral("the folder was replaced while it was being emptied"); });
        return false;
    }
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0) {
        const int error = errno;
        explain(reason, [&] { return QStringLiteral("the folder could not be removed: %1").arg(errorText(error)); });
        return false;
    }
    return true;
}
