#include "listing_unix_p.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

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

// Well-formed UTF-8 without noncharacters, which decoders may treat
// specially: what any UTF-8 decoder turns into the same code points, inside
// a path (where a byte-order mark is a character like any other).
bool isPlainUtf8(const unsigned char *s)
{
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
    if (a.wide && b.wide) {
        const char16_t *x = a.wide;
        const char16_t *y = b.wide;
        while (*x == *y && *x) {
            ++x;
            ++y;
        }
        if (*x != *y)
            return *x < *y;
        return std::strcmp(a.name, b.name) < 0;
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

constexpr std::uint32_t NoWide = std::numeric_limits<std::uint32_t>::max();

// A run ends once this much has been read into it: sorted and front-coded,
// it then costs what its names do not share. Fewer, larger runs make the
// merge cheaper: a million names of 255 bytes are 16 runs.
constexpr int RunBytes = 16 << 20;

std::uint64_t mixed(std::uint64_t x)
{
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93u;
    x ^= x >> 32;
    return x;
}

// The first reading's entries are known again by this hash of name and
// inode; its seed is drawn once, so that names cannot be made to collide
// with it ahead of time.
std::uint64_t hashOf(const char *name, std::size_t length, std::uint64_t inode)
{
    static const std::uint64_t seed = QRandomGenerator::system()->generate64();
    std::uint64_t h = seed ^ length;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= length; i += 8) {
        std::memcpy(&word, name + i, 8);
        h = (h ^ word) * 0x9e3779b97f4a7c15u;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, name + i, length - i);
    return mixed(mixed(h ^ tail) ^ inode);
}

void appendLength(QByteArray &out, qsizetype length)
{
    out.append(char(length & 0xff)).append(char(length >> 8));
}

qsizetype lengthAt(const char *at)
{
    return qsizetype(static_cast<unsigned char>(at[0])) | qsizetype(static_cast<unsigned char>(at[1])) << 8;
}

// How long a prefix @p a and @p b share, in their units.
template<typename Char> qsizetype sharedPrefix(const Char *a, qsizetype aLength, const Char *b, qsizetype bLength)
{
    const qsizetype most = std::min<qsizetype>(std::min(aLength, bLength), 0xffff);
    qsizetype i = 0;
    while (i < most && a[i] == b[i])
        ++i;
    return i;
}

// The name as QDir gives it: decoded inside its path, so that a byte-order
// mark at its start stays (QFile::decodeName of the name alone drops it).
QString decodedName(const char *name, std::size_t length)
{
    QByteArray inPath(int(length) + 1, '/');
    std::memcpy(inPath.data() + 1, name, length);
    return QFile::decodeName(inPath).mid(1);
}

const char16_t *unitsOf(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

Key keyOf(const QByteArray &name, const QString &wide)
{
    return Key {name.constData(), wide.isNull() ? nullptr : unitsOf(wide)};
}

} // namespace

std::size_t VellPublicPrivate::listingBudget = std::size_t(64) << 20;

void VellPublicPrivate::Listing::read(int fd)
{
    *this = Listing();
    // Kept through the runs: QByteArray::resize(0) would free it otherwise.
    m_read.reserve(RunBytes + 4096);
    readPass(fd);
}

bool VellPublicPrivate::Listing::next(int fd)
{
    const auto larger = [this](Index a, Index b) {
        const Cursor &x = m_cursors[std::size_t(a.cursor)];
        const Cursor &y = m_cursors[std::size_t(b.cursor)];
        return before(keyOf(y.name, y.wide), keyOf(x.name, x.wide));
    };
    // The cursor of the entry handed out last moves on only now, so that
    // its name stays valid until this call; the last of a batch bounds the
    // next one.
    if (m_last >= 0) {
        Cursor &cursor = m_cursors[std::size_t(m_last)];
        m_last = -1;
        if (advance(cursor)) {
            m_heap.push_back(Index {int(&cursor - m_cursors.data())});
            std::push_heap(m_heap.begin(), m_heap.end(), larger);
        } else if (m_heap.empty() && m_more) {
            m_after = cursor.name;
            m_afterWide = cursor.wide;
            m_hasAfter = true;
        }
    }
    while (m_heap.empty()) {
        if (!m_more)
            return false;
        readPass(fd);
    }
    std::pop_heap(m_heap.begin(), m_heap.end(), larger);
    m_last = m_heap.back().cursor;
    m_heap.pop_back();
    return true;
}

const char *VellPublicPrivate::Listing::name() const
{
    return m_cursors[std::size_t(m_last)].name.constData();
}

unsigned char VellPublicPrivate::Listing::type() const
{
    return m_cursors[std::size_t(m_last)].type;
}

void VellPublicPrivate::Listing::readPass(int fd)
{
    ++m_readings;
    m_runs.clear();
    m_cursors.clear();
    m_heap.clear();
    m_runBytes = 0;
    m_bounded = false;
    VellPublicPrivate::readFolder(fd, [this](const char *name, unsigned char type, ino_t inode) {
        add(name, type, std::uint64_t(inode));
        return true;
    });
    endRun();
    if (m_first) {
        m_first = false;
        // Later batches know the first reading's entries again by these.
        if (m_bounded)
            std::sort(m_seen.begin(), m_seen.end(), [](Hash a, Hash b) { return a.value < b.value; });
        else
            std::vector<Hash>().swap(m_seen);
    }
    m_more = m_bounded;

    m_cursors = cursors();
    for (Cursor &cursor : m_cursors) {
        if (advance(cursor))
            m_heap.push_back(Index {int(&cursor - m_cursors.data())});
    }
    std::make_heap(m_heap.begin(), m_heap.end(), [this](Index a, Index b) {
        const Cursor &x = m_cursors[std::size_t(a.cursor)];
        const Cursor &y = m_cursors[std::size_t(b.cursor)];
        return before(keyOf(y.name, y.wide), keyOf(x.name, x.wide));
    });
}

void VellPublicPrivate::Listing::add(const char *name, unsigned char type, std::uint64_t inode)
{
    if (VellPublicPrivate::isDotOrDotDot(name))
        return;
    const std::size_t length = std::strlen(name);
    const std::uint64_t hash = hashOf(name, length, inode);
    if (m_first) {
        m_seen.push_back(Hash {hash});
    } else if (!std::binary_search(
                   m_seen.begin(), m_seen.end(), Hash {hash}, [](Hash a, Hash b) { return a.value < b.value; })) {
        return; // made after the first reading
    }
    const auto *raw = reinterpret_cast<const unsigned char *>(name);
    const bool plain = isAscii(raw, length) || (namesAreUtf8() && isPlainUtf8(raw));
    const QString decoded = plain ? QString() : decodedName(name, length);
    const Key key {name, plain ? nullptr : unitsOf(decoded)};
    if ((m_hasAfter && !before(keyOf(m_after, m_afterWide), key))
        || (m_bounded && !before(key, keyOf(m_bound, m_boundWide))))
        return;

    Read read {std::uint32_t(m_read.size()), NoWide};
    m_read.append(char(type));
    m_read.append(name, int(length) + 1);
    if (!plain) {
        read.wide = std::uint32_t(m_readWide.size());
        m_readWide.append(decoded).append(QChar(0));
    }
    m_reads.push_back(read);
    if (m_read.size() >= RunBytes)
        endRun();
    if (bytes() > VellPublicPrivate::listingBudget)
        dropLargest();
}

std::size_t VellPublicPrivate::Listing::bytes() const
{
    return m_runBytes + std::size_t(m_read.size()) + 2 * std::size_t(m_readWide.size()) + m_reads.size() * sizeof(Read);
}

void VellPublicPrivate::Listing::endRun()
{
    if (m_reads.empty())
        return;
    const auto keyOfRead = [this](const Read &read) {
        return Key {
            m_read.constData() + read.record + 1, read.wide == NoWide ? nullptr : unitsOf(m_readWide) + read.wide};
    };
    const auto ordered = [&](const Read &a, const Read &b) { return before(keyOfRead(a), keyOfRead(b)); };
    // Folders often list in the order their entries were made (tmpfs in
    // its reverse), which is often the order of their names.
    const auto reversed = [&](const Read &a, const Read &b) { return ordered(b, a); };
    if (std::is_sorted(m_reads.begin(), m_reads.end(), reversed))
        std::reverse(m_reads.begin(), m_reads.end());
    else if (!std::is_sorted(m_reads.begin(), m_reads.end(), ordered))
        std::sort(m_reads.begin(), m_reads.end(), ordered);

    Run run;
    const char *previous = "";
    qsizetype previousLength = 0;
    const char16_t *previousWide = nullptr;
    qsizetype previousWideLength = 0;
    for (const Read &read : m_reads) {
        const char *name = m_read.constData() + read.record + 1;
        const auto length = qsizetype(std::strlen(name));
        const qsizetype shared = sharedPrefix(previous, previousLength, name, length);
        run.records.append(m_read.at(read.record));
        appendLength(run.records, shared);
        appendLength(run.records, length - shared);
        run.records.append(name + shared, int(length - shared));
        if (read.wide == NoWide) {
            run.records.append('\0');
            previousWide = nullptr;
            previousWideLength = 0;
        } else {
            const char16_t *wide = unitsOf(m_readWide) + read.wide;
            const auto wideLength = qsizetype(std::char_traits<char16_t>::length(wide));
            const qsizetype wideShared
                = previousWide ? sharedPrefix(previousWide, previousWideLength, wide, wideLength) : 0;
            run.records.append('\1');
            appendLength(run.records, wideShared);
            appendLength(run.records, wideLength - wideShared);
            run.records.append(reinterpret_cast<const char *>(wide + wideShared),
                int((wideLength - wideShared) * qsizetype(sizeof(char16_t))));
            previousWide = wide;
            previousWideLength = wideLength;
        }
        previous = name;
        previousLength = length;
    }
    run.records.squeeze();
    m_runBytes += std::size_t(run.records.size());
    m_runs.push_back(std::move(run));
    m_reads.clear();
    m_read.resize(0);
    m_readWide.resize(0);
}

std::vector<VellPublicPrivate::Listing::Cursor> VellPublicPrivate::Listing::cursors() const
{
    std::vector<Cursor> cursors;
    cursors.reserve(m_runs.size());
    for (std::size_t run = 0; run < m_runs.size(); ++run)
        cursors.push_back(Cursor {int(run), 0, 0, QByteArray(), QString(), 0});
    return cursors;
}

bool VellPublicPrivate::Listing::advance(Cursor &cursor) const
{
    const QByteArray &records = m_runs[std::size_t(cursor.run)].records;
    if (cursor.offset >= records.size())
        return false;
    cursor.start = cursor.offset;
    const char *at = records.constData() + cursor.offset;
    cursor.type = static_cast<unsigned char>(*at++);
    const qsizetype shared = lengthAt(at);
    const qsizetype rest = lengthAt(at + 2);
    at += 4;
    cursor.name.resize(int(shared));
    cursor.name.append(at, int(rest));
    at += rest;
    if (*at++ == '\0') {
        cursor.wide = QString();
    } else {
        const qsizetype wideShared = lengthAt(at);
        const qsizetype wideRest = lengthAt(at + 2);
        at += 4;
        if (cursor.wide.isNull())
            cursor.wide = QString(QLatin1String(""));
        cursor.wide.resize(int(wideShared));
        const int from = cursor.wide.size();
        cursor.wide.resize(int(wideShared + wideRest));
        std::memcpy(cursor.wide.data() + from, at, std::size_t(wideRest) * sizeof(char16_t));
        at += wideRest * qsizetype(sizeof(char16_t));
    }
    cursor.offset = int(at - records.constData());
    return true;
}

// Keeps the smaller half of what was read, by its bytes; the smallest
// name dropped bounds the rest of this batch.
void VellPublicPrivate::Listing::dropLargest()
{
    endRun();
    std::vector<Cursor> walk = cursors();
    std::vector<Index> heap;
    for (Cursor &cursor : walk) {
        if (advance(cursor))
            heap.push_back(Index {int(&cursor - walk.data())});
    }
    const auto larger = [&walk](Index a, Index b) {
        const Cursor &x = walk[std::size_t(a.cursor)];
        const Cursor &y = walk[std::size_t(b.cursor)];
        return before(keyOf(y.name, y.wide), keyOf(x.name, x.wide));
    };
    std::make_heap(heap.begin(), heap.end(), larger);
    std::size_t keptBytes = 0;
    bool keptOne = false;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), larger);
        Cursor &cursor = walk[std::size_t(heap.back().cursor)];
        if (keptOne && 2 * keptBytes >= m_runBytes) {
            m_bound = cursor.name;
            m_boundWide = cursor.wide;
            m_bounded = true;
            break;
        }
        keptBytes += std::size_t(cursor.offset - cursor.start);
        keptOne = true;
        if (advance(cursor))
            std::push_heap(heap.begin(), heap.end(), larger);
        else
            heap.pop_back();
    }
    if (!m_bounded)
        return;
    // Each run ends before its first record that is not kept: the one its
    // cursor stands on, where it stands on one still.
    std::vector<Run> runs;
    m_runBytes = 0;
    for (const Index &index : heap) {
        const Cursor &cursor = walk[std::size_t(index.cursor)];
        m_runs[std::size_t(cursor.run)].records.truncate(cursor.start);
    }
    for (Run &run : m_runs) {
        if (run.records.isEmpty())
            continue;
        run.records.squeeze();
        m_runBytes += std::size_t(run.records.size());
        runs.push_back(std::move(run));
    }
    m_runs = std::move(runs);
}
