#include "listing_unix_p.h"

#include "filenameorder_p.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

using VellPublicPrivate::firstDifference;

// Whether QFile::decodeName reads names as UTF-8, as it does in a UTF-8 locale.
bool namesAreUtf8()
{
    static const bool utf8 = QFile::decodeName(QByteArrayLiteral("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"))
        == QStringLiteral("\u00e9\u4e2d\U0001F600");
    return utf8;
}

bool isAscii(const char *s, std::size_t length)
{
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= length; i += 8) {
        std::memcpy(&word, s + i, 8);
        bits |= word;
    }
    for (; i < length; ++i)
        bits |= static_cast<unsigned char>(s[i]);
    return (bits & 0x8080808080808080u) == 0;
}

// A name as the order sees it: its bytes and, where it has one, its key.
struct View
{
    const unsigned char *name;
    std::size_t length;
    const unsigned char *key; // null: the name is ASCII, its own key
    std::size_t keyLength;
};

View viewOf(const std::string &name, const std::string &key, bool hasKey)
{
    const auto bytes = [](const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); };
    return View {bytes(name), name.size(), hasKey ? bytes(key) : nullptr, key.size()};
}

int compareBytes(const unsigned char *a, std::size_t aLength, const unsigned char *b, std::size_t bLength)
{
    const std::size_t common = std::min(aLength, bLength);
    const std::size_t i = firstDifference(a, b, common);
    if (i == common)
        return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
    return a[i] < b[i] ? -1 : 1;
}

// QString::compare on the decoded names, then their bytes.
bool goesBefore(const View &a, const View &b, bool utf8)
{
    if (utf8)
        return VellPublicPrivate::compareFileNames(a.name, a.length, b.name, b.length) < 0;
    const int byKey = compareBytes(
        a.key ? a.key : a.name, a.key ? a.keyLength : a.length, b.key ? b.key : b.name, b.key ? b.keyLength : b.length);
    return byKey != 0 ? byKey < 0 : compareBytes(a.name, a.length, b.name, b.length) < 0;
}

// The order key of a name that is not ASCII where file names are not
// UTF-8: its UTF-16 code units as QDir gives them (decoded inside its
// path, so that a byte-order mark at its start stays), each written as
// UTF-8 writes a character of that value, so that the keys' bytes compare
// as the units do and an ASCII name is its own key.
std::string orderKey(const char *name, std::size_t length)
{
    QByteArray inPath(int(length) + 1, '/');
    std::memcpy(inPath.data() + 1, name, length);
    const QString decoded = QFile::decodeName(inPath);
    std::string key;
    key.reserve(3 * std::size_t(decoded.size()));
    for (int i = 1; i < decoded.size(); ++i) {
        const unsigned unit = decoded.at(i).unicode();
        if (unit < 0x80) {
            key += char(unit);
        } else if (unit < 0x800) {
            key += char(0xc0 | unit >> 6);
            key += char(0x80 | (unit & 0x3f));
        } else {
            key += char(0xe0 | unit >> 12);
            key += char(0x80 | (unit >> 6 & 0x3f));
            key += char(0x80 | (unit & 0x3f));
        }
    }
    return key;
}

constexpr unsigned char HasKey = 0x80; // beside the DT_ type, which is below it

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

// Lengths in the runs: seven bits a byte, the lowest first.
char *writeLength(char *out, std::size_t length)
{
    while (length >= 0x80) {
        *out++ = char(0x80 | (length & 0x7f));
        length >>= 7;
    }
    *out++ = char(length);
    return out;
}

std::size_t lengthAt(const char *&at)
{
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        length |= std::size_t(byte & 0x7f) << shift;
        if (byte < 0x80)
            return length;
    }
}

// Appends @p bytes to @p out as what they add to @p previous, after @p flags
// where there are any.
void appendFrontCoded(QByteArray &out, const char *previous, std::size_t previousLength, const char *bytes,
    std::size_t length, const char *flags = nullptr)
{
    const std::size_t shared = firstDifference(reinterpret_cast<const unsigned char *>(previous),
        reinterpret_cast<const unsigned char *>(bytes), std::min(previousLength, length));
    char header[1 + 2 * (sizeof(std::size_t) * 8 + 6) / 7];
    char *end = header;
    if (flags)
        *end++ = *flags;
    end = writeLength(writeLength(end, shared), length - shared);
    out.append(header, int(end - header));
    out.append(bytes + shared, int(length - shared));
}

// The inverse: @p bytes holds what came before and becomes what follows.
void readFrontCoded(const char *&at, std::string &bytes)
{
    const std::size_t shared = lengthAt(at);
    const std::size_t rest = lengthAt(at);
    bytes.resize(shared);
    bytes.append(at, rest);
    at += rest;
}

} // namespace

std::size_t VellPublicPrivate::listingBudget = std::size_t(64) << 20;
// Small enough that a run as read costs little beside the runs kept, large
// enough that a million names of 255 bytes are some 60 runs.
std::size_t VellPublicPrivate::listingRunBytes = std::size_t(4) << 20;
bool VellPublicPrivate::listingDecodesByCodec = false;

void VellPublicPrivate::Listing::read(int fd)
{
    *this = Listing();
    m_utf8 = namesAreUtf8() && !listingDecodesByCodec;
    readPass(fd);
}

bool VellPublicPrivate::Listing::before(int cursor, int other) const
{
    const Entry &a = m_cursors[std::size_t(cursor)].entry;
    const Entry &b = m_cursors[std::size_t(other)].entry;
    return goesBefore(viewOf(a.name, a.key, a.hasKey), viewOf(b.name, b.key, b.hasKey), m_utf8);
}

// Moves the cursor at @p at down the heap to its place.
void VellPublicPrivate::Listing::siftDown(std::size_t at)
{
    const std::size_t size = m_heap.size();
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= size)
            return;
        if (child + 1 < size && before(m_heap[child + 1], m_heap[child]))
            ++child;
        if (!before(m_heap[child], m_heap[at]))
            return;
        std::swap(m_heap[child], m_heap[at]);
        at = child;
    }
}

bool VellPublicPrivate::Listing::next(int fd)
{
    // The entry handed out last stays on top until this call, so that its
    // name stays valid; its cursor moves on now. Where the runs do not
    // overlap, as when a folder lists its names in their order, it stays on
    // top, and one comparison with the smaller of its children tells.
    if (m_handedOut) {
        m_handedOut = false;
        Cursor &cursor = m_cursors[std::size_t(m_heap.front())];
        if (advance(cursor)) {
            if (m_heap.size() > 1) {
                if (m_runnerUp == 0)
                    m_runnerUp = m_heap.size() > 2 && before(m_heap[2], m_heap[1]) ? 2 : 1;
                if (before(m_heap[std::size_t(m_runnerUp)], m_heap.front())) {
                    std::swap(m_heap.front(), m_heap[std::size_t(m_runnerUp)]);
                    siftDown(std::size_t(m_runnerUp));
                    m_runnerUp = 0;
                }
            }
        } else {
            // The last of a batch bounds the next one.
            if (m_heap.size() == 1 && m_more) {
                m_after = cursor.entry;
                m_hasAfter = true;
            }
            m_heap.front() = m_heap.back();
            m_heap.pop_back();
            siftDown(0);
            m_runnerUp = 0;
        }
    }
    while (m_heap.empty()) {
        if (!m_more)
            return false;
        readPass(fd);
    }
    m_handedOut = true;
    return true;
}

const char *VellPublicPrivate::Listing::name() const
{
    return m_cursors[std::size_t(m_heap.front())].entry.name.c_str();
}

unsigned char VellPublicPrivate::Listing::type() const
{
    return m_cursors[std::size_t(m_heap.front())].type;
}

void VellPublicPrivate::Listing::readPass(int fd)
{
    bool complete = false;
    while (!complete) {
        ++m_readings;
        m_runs.clear();
        m_cursors.clear();
        m_heap.clear();
        m_runnerUp = 0;
        m_runBytes = 0;
        m_bounded = false;
        complete = true;
        VellPublicPrivate::readFolder(fd, [&](const char *name, unsigned char type, ino_t inode) {
            complete = add(name, type, std::uint64_t(inode));
            return complete;
        });
        if (complete)
            endRun();
        // What was read is in the runs now: a deep tree holds a listing per level.
        m_read = QByteArray();
        std::vector<Read>().swap(m_reads);
    }
    if (m_first) {
        m_first = false;
        // Later batches know the first reading's entries again by these.
        if (m_bounded)
            std::sort(m_seen.begin(), m_seen.end(), [](Hash a, Hash b) { return a.value < b.value; });
        else
            std::vector<Hash>().swap(m_seen);
    }
    m_more = m_bounded;
    startMerge();
}

void VellPublicPrivate::Listing::startMerge()
{
    m_cursors = cursors();
    for (Cursor &cursor : m_cursors) {
        if (advance(cursor))
            m_heap.push_back(int(&cursor - m_cursors.data()));
    }
    for (std::size_t i = m_heap.size() / 2; i-- > 0;)
        siftDown(i);
}

bool VellPublicPrivate::Listing::add(const char *name, unsigned char type, std::uint64_t inode)
{
    if (VellPublicPrivate::isDotOrDotDot(name))
        return true;
    const std::size_t length = std::strlen(name);
    if (!m_first) {
        if (!std::binary_search(m_seen.begin(), m_seen.end(), Hash {hashOf(name, length, inode)},
                [](Hash a, Hash b) { return a.value < b.value; }))
            return true; // made after the first reading
    } else if (m_keepSeen) {
        m_seen.push_back(Hash {hashOf(name, length, inode)});
    }
    const bool hasKey = !m_utf8 && !isAscii(name, length);
    const std::string key = hasKey ? orderKey(name, length) : std::string();
    const View view {reinterpret_cast<const unsigned char *>(name), length,
        hasKey ? reinterpret_cast<const unsigned char *>(key.data()) : nullptr, key.size()};
    if ((m_hasAfter && !goesBefore(viewOf(m_after.name, m_after.key, m_after.hasKey), view, m_utf8))
        || (m_bounded && !goesBefore(view, viewOf(m_bound.name, m_bound.key, m_bound.hasKey), m_utf8)))
        return true;

    m_reads.push_back(Read {std::uint32_t(m_read.size()), std::uint16_t(length), type, hasKey});
    m_read.append(name, int(length));
    if (hasKey) {
        const auto keyLength = std::uint32_t(key.size());
        m_read.append(reinterpret_cast<const char *>(&keyLength), int(sizeof keyLength));
        m_read.append(key.data(), int(key.size()));
    }
    if (std::size_t(m_read.size()) >= VellPublicPrivate::listingRunBytes)
        endRun();
    if (bytes() > VellPublicPrivate::listingBudget) {
        // Batches follow: the first reading starts again, and this time
        // keeps what tells its entries from those made later.
        if (m_first && !m_keepSeen) {
            m_keepSeen = true;
            return false;
        }
        dropLargest();
    }
    return true;
}

std::size_t VellPublicPrivate::Listing::bytes() const
{
    return m_runBytes + std::size_t(m_read.size()) + m_reads.size() * sizeof(Read);
}

void VellPublicPrivate::Listing::endRun()
{
    if (m_reads.empty())
        return;
    const char *read = m_read.constData();
    const auto keyOf = [read](const Read &r, std::size_t &keyLength) -> const char * {
        if (!r.hasKey)
            return nullptr;
        std::uint32_t length = 0;
        std::memcpy(&length, read + r.offset + r.length, sizeof length);
        keyLength = length;
        return read + r.offset + r.length + sizeof length;
    };
    const auto viewOfRead = [&](const Read &r) {
        std::size_t keyLength = 0;
        const char *key = keyOf(r, keyLength);
        return View {reinterpret_cast<const unsigned char *>(read + r.offset), r.length,
            reinterpret_cast<const unsigned char *>(key), keyLength};
    };
    const auto ordered = [&](const Read &a, const Read &b) { return goesBefore(viewOfRead(a), viewOfRead(b), m_utf8); };
    // Folders often list in the order their entries were made (tmpfs in
    // its reverse), which is often the order of their names.
    const auto reversed = [&](const Read &a, const Read &b) { return ordered(b, a); };
    if (std::is_sorted(m_reads.begin(), m_reads.end(), reversed))
        std::reverse(m_reads.begin(), m_reads.end());
    else if (!std::is_sorted(m_reads.begin(), m_reads.end(), ordered))
        std::sort(m_reads.begin(), m_reads.end(), ordered);

    Run run;
    const char *previous = "";
    std::size_t previousLength = 0;
    const char *previousKey = "";
    std::size_t previousKeyLength = 0;
    for (const Read &r : m_reads) {
        const char *name = read + r.offset;
        const char flags = char(r.type | (r.hasKey ? HasKey : 0));
        appendFrontCoded(run.records, previous, previousLength, name, r.length, &flags);
        previous = name;
        previousLength = r.length;
        std::size_t keyLength = 0;
        const char *key = keyOf(r, keyLength);
        if (key) {
            appendFrontCoded(run.records, previousKey, previousKeyLength, key, keyLength);
            previousKey = key;
            previousKeyLength = keyLength;
        }
    }
    run.records.squeeze();
    m_runBytes += std::size_t(run.records.size());
    m_runs.push_back(std::move(run));
    m_reads.clear();
    m_read.clear();
}

std::vector<VellPublicPrivate::Listing::Cursor> VellPublicPrivate::Listing::cursors() const
{
    std::vector<Cursor> cursors(m_runs.size());
    for (std::size_t run = 0; run < m_runs.size(); ++run)
        cursors[run].run = int(run);
    return cursors;
}

bool VellPublicPrivate::Listing::advance(Cursor &cursor) const
{
    const QByteArray &records = m_runs[std::size_t(cursor.run)].records;
    if (cursor.offset >= records.size())
        return false;
    cursor.start = cursor.offset;
    const char *at = records.constData() + cursor.offset;
    const auto flags = static_cast<unsigned char>(*at++);
    cursor.type = flags & ~HasKey;
    Entry &entry = cursor.entry;
    readFrontCoded(at, entry.name);
    entry.hasKey = flags & HasKey;
    if (entry.hasKey)
        readFrontCoded(at, entry.key);
    cursor.offset = int(at - records.constData());
    return true;
}

// Keeps the smaller half of what was read, by its bytes; the smallest
// name dropped bounds the rest of this batch.
void VellPublicPrivate::Listing::dropLargest()
{
    endRun();
    // The merge of this batch starts only once it is read: until then its
    // cursors and heap serve this.
    startMerge();
    std::size_t keptBytes = 0;
    bool keptOne = false;
    while (!m_heap.empty()) {
        Cursor &cursor = m_cursors[std::size_t(m_heap.front())];
        if (keptOne && 2 * keptBytes >= m_runBytes) {
            m_bound = cursor.entry;
            m_bounded = true;
            break;
        }
        keptBytes += std::size_t(cursor.offset - cursor.start);
        keptOne = true;
        if (!advance(cursor)) {
            m_heap.front() = m_heap.back();
            m_heap.pop_back();
        }
        siftDown(0);
    }
    if (m_bounded) {
        // Each run ends before its first record that is not kept: the one
        // its cursor stands on, where it stands on one still.
        for (const int index : m_heap) {
            const Cursor &cursor = m_cursors[std::size_t(index)];
            m_runs[std::size_t(cursor.run)].records.truncate(cursor.start);
        }
        std::vector<Run> runs;
        m_runBytes = 0;
        for (Run &run : m_runs) {
            if (run.records.isEmpty())
                continue;
            run.records.squeeze();
            m_runBytes += std::size_t(run.records.size());
            runs.push_back(std::move(run));
        }
        m_runs = std::move(runs);
    }
    m_cursors.clear();
    m_heap.clear();
}
