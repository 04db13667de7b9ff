#ifndef VELLPUBLIC_LISTING_UNIX_P_H
#define VELLPUBLIC_LISTING_UNIX_P_H

#include "largefile_p.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

namespace VellPublicPrivate
{

// Bytes of one folder's listing (its names, front-coded, and what is read
// before they are) that the POSIX walk holds at once; past it a folder is
// handed out in batches. Tests lower it.
extern std::size_t listingBudget;
// A run of the listing ends once this much has been read into it: sorted
// and front-coded, it then costs what its names do not share. Tests lower
// it.
extern std::size_t listingRunBytes;
// Tests set it to order names as where file names are not UTF-8: by what
// QFile::decodeName makes of them.
extern bool listingDecodesByCodec;

// One folder's entries, handed out one at a time in the order of
// QDir::Name: QString::compare on the names as QDir gives them (decoded by
// QFile::decodeName inside their path), names that decode alike by their
// bytes. Only the entries of the first reading are handed out, each once;
// one made afterwards stays unseen, as in one listing, even when it reuses
// the name or the inode of one of them.
//
// Where file names are UTF-8 the order is read from the bytes themselves
// (compareFileNames); elsewhere a name that is not ASCII carries an order
// key made from its decoded form. The first reading sorts what it reads in
// runs and keeps each run front-coded (a name is kept as what it adds to
// the one before it), so that names which share their beginnings cost a
// few bytes each, and then merges the runs. When the names kept would pass
// listingBudget, the first reading starts again, this time keeping a hash
// of each entry's name and inode, and the largest names are dropped and
// handed out by later batches: each reads the folder again and keeps the
// next names that its first reading saw, told by that hash.
class Listing
{
public:
    // Reads the folder open at @p fd from its start: its first reading.
    void read(int fd);
    // Moves to the next entry; false after the last. A folder handed out
    // in batches is read again at @p fd, which must be that folder.
    bool next(int fd);

    // The entry that next() moved to: its name, and its DT_ type (DT_UNKNOWN
    // when the file system does not say).
    const char *name() const;
    unsigned char type() const;

    // How often the folder was read for this listing.
    int readings() const { return m_readings; }

private:
    // A name with its order key, where it has one.
    struct Entry
    {
        std::string name;
        std::string key;
        bool hasKey = false;
    };
    // A run: records sorted by name, each its type (with a flag for a key),
    // then the name and, when it has one, its key, each as the length it
    // shares with the one before it (of a key, the last key before it) and
    // what follows.
    struct Run
    {
        QByteArray records;
    };
    // Where the merge stands in one run, with that record decoded.
    struct Cursor
    {
        int run;
        int start; // of its record
        int offset; // past its record
        Entry entry;
        unsigned char type;
    };
    // A record of the current run, as read: the name, then, where it has
    // one, its key's length (4 bytes) and its key. getdents64 and readdir
    // give a name's record size in 16 bits.
    struct Read
    {
        std::uint32_t offset;
        std::uint16_t length;
        unsigned char type;
        bool hasKey;
    };
    struct Hash
    {
        std::uint64_t value;
    };

    void readPass(int fd);
    // False when the reading must start again.
    bool add(const char *name, unsigned char type, std::uint64_t inode);
    void endRun();
    void dropLargest();
    std::vector<Cursor> cursors() const;
    bool advance(Cursor &cursor) const;
    std::size_t bytes() const;
    bool before(int cursor, int other) const;
    void siftDown(std::size_t at);
    void startMerge();

    bool m_utf8 = true; // the order read from the bytes
    // The current run, as read.
    QByteArray m_read;
    std::vector<Read> m_reads;
    // The sorted runs of this batch, and where the merge stands: a heap
    // of the cursors that have a record left, the smallest name on top,
    // and the smaller of its children while it stays on top.
    std::vector<Run> m_runs;
    std::vector<Cursor> m_cursors;
    std::vector<int> m_heap;
    int m_runnerUp = 0; // 0: not known
    std::size_t m_runBytes = 0;
    bool m_handedOut = false; // the top of the heap is the entry handed out last
    // Batches: the names handed out lie after m_after and before m_bound.
    Entry m_after;
    Entry m_bound;
    bool m_hasAfter = false;
    bool m_bounded = false;
    bool m_first = true;
    bool m_more = false;
    // Of the first reading's entries (name and inode), once a batch follows:
    // a first reading that outgrows the budget starts again, keeping them.
    std::vector<Hash> m_seen;
    bool m_keepSeen = false;
    int m_readings = 0;
};

inline bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls @p add(name, type, inode) for each entry of the folder open at
// @p fd, from its start; stops when it returns false.
template<typename Add> inline void readFolder(int fd, Add add)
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

// Calls @p add(name) for each entry of the folder open at @p fd but "."
// and ".."; stops when it returns false.
template<typename Add> inline void forEachEntry(int fd, Add add)
{
    readFolder(fd, [&add](const char *name, unsigned char, ino_t) { return isDotOrDotDot(name) || add(name); });
}

} // namespace VellPublicPrivate

#endif // VELLPUBLIC_LISTING_UNIX_P_H
