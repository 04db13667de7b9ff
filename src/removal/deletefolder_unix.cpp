#include "deletefolder_p.h"
#include "largefile_p.h"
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

// One listing entry's name: its bytes and, where its order cannot be read
// from them, its decoded form (QFile::decodeName) in UTF-16.
struct Key
{
    const char *name;
    const char16_t *wide; // null: the bytes are ASCII or plain UTF-8 that decodes as such
};

// Whether QFile::decodeName reads names as UTF-8, as it does in a UTF-8 locale.
bool namesAreUtf8()
{
    static const bool utf8 = QFile::decodeName(QByteArrayLiteral("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"))
        == QStringLiteral("\u00e9\u4e2d\U0001F600");
    return utf8;
}

bool isAscii(const unsigned char *s, std::size_t length)
{
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= length; i += 8) {
        std::memcpy(&word, s + i, 8);
        bits |= word;
    }
    for (; i < length; ++i)
        bits |= s[i];
    return (bits & 0x8080808080808080u) == 0;
}

// Well-formed UTF-8 without the code points that decoders may treat
// specially (a leading byte-order mark, noncharacters): what any UTF-8
// decoder turns into the same code points.
bool isPlainUtf8(const unsigned char *s)
{
    if (s[0] == 0xef && s[1] == 0xbb && s[2] == 0xbf)
        return false;
    while (*s) {
        const unsigned c = *s;
        if (c < 0x80) {
            ++s;
            continue;
        }
        int length;
        char32_t cp;
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((s[i] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i] & 0x3f);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || (cp >= 0xfdd0 && cp <= 0xfdef)
            || (cp & 0xfffe) == 0xfffe)
            return false;
        s += length;
    }
    return true;
}

// The UTF-16 code units of a key, one by one, 0 at the end.
class Units
{
public:
    explicit Units(const Key &key)
        : m_bytes(reinterpret_cast<const unsigned char *>(key.name))
        , m_wide(key.wide)
    {
    }

    char16_t next()
    {
        if (m_wide)
            return *m_wide ? *m_wide++ : 0;
        if (m_low) {
            return std::exchange(m_low, 0);
        }
        const unsigned c = *m_bytes;
        if (c < 0x80) {
            if (c)
                ++m_bytes;
            return char16_t(c);
        }
        // Plain UTF-8, checked when the name was listed.
        const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
        char32_t cp = c & (0x7f >> length);
        for (int i = 1; i < length; ++i)
            cp = (cp << 6) | (m_bytes[i] & 0x3f);
        m_bytes += length;
        if (cp < 0x10000)
            return char16_t(cp);
        cp -= 0x10000;
        m_low = char16_t(0xdc00 + (cp & 0x3ff));
        return char16_t(0xd800 + (cp >> 10));
    }

private:
    const unsigned char *m_bytes;
    const char16_t *m_wide;
    char16_t m_low = 0;
};

// QString::compare on the decoded names: UTF-16 code units, the shorter
// first; names that decode alike go by their bytes.
bool before(const Key &a, const Key &b)
{
    if (!a.wide && !b.wide) {
        // Plain UTF-8 on both sides: the bytes give the order of the code
        // points, which is that of UTF-16 but for a code point above U+FFFF
        // (a surrogate pair) beside one from U+E000 to U+FFFF.
        const auto *x = reinterpret_cast<const unsigned char *>(a.name);
        const auto *y = reinterpret_cast<const unsigned char *>(b.name);
        // Eight bytes at a time over the common length, for long names
        // that share long beginnings.
        const std::size_t common = std::min(std::strlen(a.name), std::strlen(b.name));
        std::size_t i = 0;
        for (std::uint64_t u, v; i + 8 <= common; i += 8) {
            std::memcpy(&u, x + i, 8);
            std::memcpy(&v, y + i, 8);
            if (u != v)
                break;
        }
        while (x[i] == y[i] && x[i])
            ++i;
        if (x[i] == y[i])
            return false;
        if ((x[i] & 0xc0) == 0x80 && (y[i] & 0xc0) == 0x80)
            return x[i] < y[i]; // within code points of the same lead byte
        const bool pairX = x[i] >= 0xf0;
        const bool pairY = y[i] >= 0xf0;
        if (pairX != pairY && (pairX ? y[i] : x[i]) >= 0xee)
            return pairX;
        return x[i] < y[i];
    }
    Units x(a);
    Units y(b);
    for (;;) {
        const char16_t cx = x.next();
        const char16_t cy = y.next();
        if (cx != cy)
            return cx < cy;
        if (cx == 0)
            break;
    }
    return std::strcmp(a.name, b.name) < 0;
}

// A key that outlives the listing it came from.
struct OwnedKey
{
    QByteArray name;
    QString wide;
    bool hasWide = false;

    Key key() const
    {
        return Key {name.constData(), hasWide ? reinterpret_cast<const char16_t *>(wide.utf16()) : nullptr};
    }
};

// Calls @p add(name, type, inode) for each entry of the folder open at
// @p fd, from its start; stops when it returns false.
template<typename Add> void readFolder(int fd, Add add)
{
#ifdef __linux__
    // getdents64 on the descriptor itself: opendir would add an fstat and
    // an fcntl per folder, and a descriptor, that the walk has no use for.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return;
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t size = ::getdents64(fd, buffer, sizeof buffer);
        if (size <= 0)
            return;
        for (ssize_t offset = 0; offset < size;) {
            const auto *dirent = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            if (!add(dirent->d_name, dirent->d_type, ino_t(dirent->d_ino)))
                return;
            offset += dirent->d_reclen;
        }
    }
#else
    const int listFd = ::dup(fd);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    // Closed also when an allocation fails while listing.
    const struct Closer
    {
        DIR *dir;
        ~Closer() { ::closedir(dir); }
    } closer {dir};
    ::rewinddir(dir);
    while (const struct dirent *dirent = ::readdir(dir)) {
        if (!add(dirent->d_name, dirent->d_type, ino_t(dirent->d_ino)))
            return;
    }
#endif
}

// One folder's listing, in the order of QDir::Name, taken once. Each entry
// is a record in one buffer: its inode number, its type and its name, ended
// by a NUL; a name whose order its bytes do not give also has its decoded
// form. One small pair of offsets per entry instead of a QString and a
// QByteArray each.
//
// A listing larger than listingBudget is handed out in batches: the first
// reading keeps every entry's inode number and the smallest names that fit;
// each later batch reads the folder again and keeps the next smallest names
// of entries whose inode the first reading saw and no earlier batch took,
// so that entries made after the listing stay unseen, as in one listing.
class Listing
{
public:
    struct Entry
    {
        std::uint32_t record;
        std::uint32_t wide; // NoWide: the bytes give the order
    };
    static constexpr std::uint32_t NoWide = std::numeric_limits<std::uint32_t>::max();

    // The first batch.
    void readFirst(int fd)
    {
        readBatch(fd, true);
        if (m_more) {
            std::sort(m_inodes.begin(), m_inodes.end(), [](Inode a, Inode b) { return a.number < b.number; });
            m_taken.assign((m_inodes.size() + 63) / 64, Word {0});
        }
    }

    // The batch after this one; false when there is none.
    bool readNext(int fd)
    {
        if (!m_more || m_entries.empty())
            return false;
        m_last = ownedKey(m_entries.back());
        readBatch(fd, false);
        return !m_entries.empty();
    }

    std::size_t size() const { return m_entries.size(); }
    const Entry &at(std::size_t i) const { return m_entries[i]; }
    const char *name(const Entry &entry) const { return m_names.constData() + entry.record + NameAt; }
    // A DT_ value; DT_UNKNOWN when the file system does not say.
    unsigned char type(const Entry &entry) const
    {
        return static_cast<unsigned char>(m_names.at(entry.record + TypeAt));
    }

    // Marks @p entry as handled, so that no later batch hands it out again.
    void take(const Entry &entry)
    {
        if (m_inodes.empty())
            return;
        const auto i = untaken(inode(entry));
        if (i != m_inodes.size())
            m_taken[i / 64].bits |= std::uint64_t(1) << (i % 64);
    }

private:
    // Wrapped, so that their vectors stay inside the library.
    struct Inode
    {
        ino_t number;
    };
    struct Word
    {
        std::uint64_t bits;
    };
    static constexpr int TypeAt = int(sizeof(ino_t));
    static constexpr int NameAt = TypeAt + 1;

    ino_t inode(const Entry &entry) const
    {
        ino_t ino;
        std::memcpy(&ino, m_names.constData() + entry.record, sizeof ino);
        return ino;
    }
    const char16_t *wideOf(const Entry &entry) const
    {
        return reinterpret_cast<const char16_t *>(m_wide.utf16()) + entry.wide;
    }
    Key keyOf(const Entry &entry) const { return Key {name(entry), entry.wide == NoWide ? nullptr : wideOf(entry)}; }
    OwnedKey ownedKey(const Entry &entry) const
    {
        OwnedKey key;
        key.name = QByteArray(name(entry));
        key.hasWide = entry.wide != NoWide;
        if (key.hasWide)
            key.wide = QString::fromUtf16(wideOf(entry));
        return key;
    }
    std::size_t bytes() const
    {
        return std::size_t(m_names.size()) + 2 * std::size_t(m_wide.size()) + m_entries.size() * sizeof(Entry);
    }

    // The first inode slot of @p ino that no batch took; m_inodes.size() if none.
    std::size_t untaken(ino_t ino) const
    {
        auto it
            = std::lower_bound(m_inodes.begin(), m_inodes.end(), ino, [](Inode a, ino_t b) { return a.number < b; });
        for (; it != m_inodes.end() && it->number == ino; ++it) {
            const auto i = std::size_t(it - m_inodes.begin());
            if (!(m_taken[i / 64].bits & (std::uint64_t(1) << (i % 64))))
                return i;
        }
        return m_inodes.size();
    }

    void readBatch(int fd, bool first)
    {
        m_entries.clear();
        m_names.clear();
        m_wide.clear();
        QString decoded;
        readFolder(fd, [&](const char *name, unsigned char type, ino_t ino) {
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                return true;
            if (first && m_more)
                m_inodes.push_back(Inode {ino});
            else if (!first && untaken(ino) == m_inodes.size())
                return true;
            const auto *raw = reinterpret_cast<const unsigned char *>(name);
            const int length = int(std::strlen(name));
            const bool plain = isAscii(raw, std::size_t(length)) || (namesAreUtf8() && isPlainUtf8(raw));
            if (!plain)
                decoded = QFile::decodeName(QByteArray::fromRawData(name, length));
            const Key key {name, plain ? nullptr : reinterpret_cast<const char16_t *>(decoded.utf16())};
            if ((!first && !before(m_last.key(), key)) || (m_bounded && !before(key, m_bound.key())))
                return true;
            Entry entry {std::uint32_t(m_names.size()), NoWide};
            m_names.append(reinterpret_cast<const char *>(&ino), int(sizeof ino));
            m_names.append(char(type));
            m_names.append(name, length + 1);
            if (!plain) {
                entry.wide = std::uint32_t(m_wide.size());
                m_wide.append(decoded).append(QChar(0));
            }
            m_entries.push_back(entry);
            if (bytes() > VellPublicPrivate::listingBudget)
                keepSmallest(first);
            return true;
        });
        m_more = m_bounded;
        m_bounded = false;
        sort();
    }

    void sort()
    {
        std::sort(m_entries.begin(), m_entries.end(),
            [this](const Entry &a, const Entry &b) { return before(keyOf(a), keyOf(b)); });
    }

    // Keeps the smaller half of the names; the smallest one dropped bounds
    // the rest of this batch. The first time, the inode numbers of all that
    // was read are kept for the later batches.
    void keepSmallest(bool first)
    {
        if (first && !m_more) {
            m_more = true;
            m_inodes.reserve(m_entries.size() * 2);
            for (const Entry &entry : m_entries)
                m_inodes.push_back(Inode {inode(entry)});
        }
        const std::size_t keep = m_entries.size() / 2;
        std::nth_element(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(keep), m_entries.end(),
            [this](const Entry &a, const Entry &b) { return before(keyOf(a), keyOf(b)); });
        m_bound = ownedKey(m_entries[keep]);
        m_bounded = true;
        m_entries.resize(keep);

        // Moved down in place, in the order they lie.
        std::sort(
            m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) { return a.record < b.record; });
        char *names = m_names.data();
        std::uint32_t at = 0;
        for (Entry &entry : m_entries) {
            const auto size = std::uint32_t(NameAt + std::strlen(names + entry.record + NameAt) + 1);
            std::memmove(names + at, names + entry.record, size);
            entry.record = at;
            at += size;
        }
        m_names.resize(int(at));
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) { return a.wide < b.wide; });
        QChar *wide = m_wide.data();
        at = 0;
        for (Entry &entry : m_entries) {
            if (entry.wide == NoWide)
                break;
            const auto size = std::uint32_t(std::char_traits<char16_t>::length(wideOf(entry)) + 1);
            std::memmove(wide + at, wide + entry.wide, size * sizeof(QChar));
            entry.wide = at;
            at += size;
        }
        m_wide.resize(int(at));
    }

    // Qt's own containers: std::vector<char> would export its instances.
    QByteArray m_names;
    QString m_wide;
    std::vector<Entry> m_entries;
    // Only for a listing in batches.
    std::vector<Inode> m_inodes;
    std::vector<Word> m_taken; // a bit per inode slot: handed out already
    OwnedKey m_last;
    OwnedKey m_bound;
    bool m_bounded = false; // this batch is bounded by m_bound
    bool m_more = false; // names beyond this batch remain
};

// Lists the folder open at @p fd once, hidden entries included, in the order
// of QDir::Name. A listing that fails part way keeps what it read.
Listing listFolder(int fd)
{
    Listing listing;
    listing.readFirst(fd);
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
    std::size_t next = 0;
};

using VellPublicPrivate::RemovalReport;
using VellPublicPrivate::SystemError;
using Failure = RemovalReport::Failure;
using Finding = RemovalReport::Finding;
using Why = RemovalReport::Why;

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
        Listing listing = listFolder(fd.get());
        m_levels.push_back(Level {std::move(fd), id, std::move(listing), 0});
        for (;;) {
            Level &level = m_levels.back();
            if (level.next < level.listing.size()) {
                const Listing::Entry &entry = level.listing.at(level.next++);
                level.listing.take(entry);
                handle(level, entry);
            } else if (level.listing.readNext(level.fd.get())) {
                level.next = 0;
            } else if (m_levels.size() == 1 || !leave()) {
                return;
            }
        }
    }

private:
    // Removes one entry of the deepest level, or goes down into it.
    void handle(const Level &level, const Listing::Entry &entry)
    {
        const char *name = level.listing.name(entry);
        const int dirFd = level.fd.get();
        switch (typeOf(dirFd, name, level.listing.type(entry))) {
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
        Listing listing = listFolder(child.get());
        m_levels.push_back(Level {std::move(child), id, std::move(listing), 0});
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
        const char *name = parent.listing.name(parent.listing.at(parent.next - 1));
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
        done.fd.reset();
        unlink(parent.fd.get(), name, AT_REMOVEDIR);
        return true;
    }

    // The path of @p name in the deepest level, from the named folder.
    QByteArray pathOf(const char *name) const
    {
        QByteArray path;
        for (std::size_t i = 0; i + 1 < m_levels.size(); ++i) {
            const Level &level = m_levels[i];
            path += level.listing.name(level.listing.at(level.next - 1));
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

// Some 250,000 names of 255 bytes, or 1,500,000 of 20: within twice the
// peak memory of rm -rf on a folder of a million.
std::size_t VellPublicPrivate::listingBudget = std::size_t(64) << 20;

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

    // O_NOFOLLOW: a named path that is itself a link is not a folder here.
    Fd folder(::openat(parent.get(), name.constData(), FolderFlags));
    const int openError = folder.isOpen() ? 0 : errno;
    Identity id;
    if (folder.isOpen()) {
        if (!identify(folder.get(), id)) {
            report.fail(Failure::NotFound, SystemError(errno));
            return false;
        }
    } else {
        // A folder that cannot be listed may still be empty and removable.
        struct stat st;
        if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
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
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    // The root, by what it is rather than how it is spelt: a bind mount of
    // it counts too.
    if (id.isSameFile(rootId)) {
        report.fail(Failure::Root);
        return false;
    }

    Walk walk(rootId, report);
    if (folder.isOpen())
        walk.run(std::move(folder), id);

    // The named folder alone, and only the one that was walked: a folder
    // put in its place meanwhile stays. Parents it leaves empty stay too.
    // Between this check and unlinkat no call closes the window: an empty
    // folder swapped in there goes instead.
    struct stat st;
    if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
        || st.st_dev != id.dev || st.st_ino != id.ino) {
        report.fail(Failure::Replaced);
        return false;
    }
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0) {
        report.fail(Failure::Stays, SystemError(errno), SystemError(openError));
        return false;
    }
    return true;
}
