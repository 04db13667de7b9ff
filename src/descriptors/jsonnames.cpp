/*
 * Stores JSON member names back to back in two buffers, one of UTF-8 bytes and one of UTF-16
 * units, and orders them. Adding a name appends its text and an entry with its offset, size and
 * encoding, so offsets into either buffer never fall from one entry to the next; truncation relies
 * on that. Comparisons reach the text through the entries and choose a method by the encodings of
 * both names.
 */
#include "jsonnames_p.h"

#include "utf8_p.h"

#include <algorithm>

using namespace VellPublicPrivate;

namespace
{

// Callers widen unsigned sizes to qint64 before subtracting, so 1 minus 2 gives -1 and does not
// wrap.
int sign(qint64 difference)
{
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

// Code points of valid UTF-8, as Qt's decoder gives them.
class Utf8Points
{
public:
    Utf8Points(const char *bytes, int size)
        : m_p(reinterpret_cast<const uchar *>(bytes))
        , m_end(m_p + size)
    {
    }
    bool hasNext() const { return m_p < m_end; }
    uint next() { return Utf8::decodeValid(m_p); }

private:
    const uchar *m_p;
    const uchar *m_end;
};

// Code points of UTF-16 as QStringIterator gives them: a lone surrogate is
// U+FFFD.
class Utf16Points
{
public:
    Utf16Points(const char16_t *units, int size)
        : m_p(units)
        , m_end(units + size)
    {
    }
    bool hasNext() const { return m_p < m_end; }
    uint next()
    {
        const char16_t unit = *m_p++;
        if (!QChar::isSurrogate(unit))
            return unit;
        // A low half is consumed with its high half; after a lone high surrogate the next unit
        // stays to be read on its own.
        if (QChar::isHighSurrogate(unit) && m_p < m_end && QChar::isLowSurrogate(*m_p))
            return QChar::surrogateToUcs4(unit, *m_p++);
        return 0xfffd;
    }

private:
    const char16_t *m_p;
    const char16_t *m_end;
};

// QUtf8::compareUtf8 of UTF-8 with UTF-16.
int compareMixed(const char *bytes, int size, const char16_t *units, int count)
{
    Utf8Points a(bytes, size);
    Utf16Points b(units, count);
    while (a.hasNext() && b.hasNext()) {
        const uint x = a.next();
        const uint y = b.next();
        if (x != y)
            return sign(qint64(x) - qint64(y));
    }
    // At least one side has run out: the longer is greater, and 0 means both ended together.
    return int(a.hasNext()) - int(b.hasNext());
}

} // namespace

void JsonNames::add(const JsonName &name)
{
    Entry entry;
    entry.size = quint32(name.size);
    entry.utf16 = name.utf16;
    if (name.utf16) {
        entry.offset = quint32(m_units.size());
        m_units.append(name.units, name.size);
    } else {
        entry.offset = quint32(m_bytes.size());
        m_bytes.append(name.bytes, name.size);
    }
    m_entries.append(entry);
}

void JsonNames::truncate(int count)
{
    if (count >= this->count())
        return;
    int bytes = m_bytes.size();
    int units = m_units.size();
    // The dropped names form the tail of either buffer, starting at their lowest offset. With
    // UTF-8 "ab", UTF-16 "c" and UTF-8 "def", truncate(1) leaves 2 bytes and 0 units.
    for (auto e = m_entries.begin() + count; e != m_entries.end(); ++e) {
        if (e->utf16)
            units = std::min(units, int(e->offset));
        else
            bytes = std::min(bytes, int(e->offset));
    }
    m_bytes.resize(bytes);
    m_units.resize(units);
    m_entries.resize(count);
}

int JsonNames::compare(int a, int b) const
{
    const Entry &x = m_entries[a];
    const Entry &y = m_entries[b];
    if (x.utf16 && y.utf16) {
        const char16_t *p = unitsOf(x);
        const char16_t *q = unitsOf(y);
        const int size = int(std::min(x.size, y.size));
        for (int i = 0; i < size; ++i) {
            if (p[i] != q[i])
                return sign(int(p[i]) - int(q[i]));
        }
        return sign(qint64(x.size) - qint64(y.size));
    }
    // compareMixed takes the UTF-8 side first, so the result is negated here.
    if (x.utf16)
        return -compareMixed(bytesOf(y), int(y.size), unitsOf(x), int(x.size));
    if (y.utf16)
        return compareMixed(bytesOf(x), int(x.size), unitsOf(y), int(y.size));
    // strncmp: unsigned bytes, up to the first NUL that both hold.
    const auto *p = reinterpret_cast<const uchar *>(bytesOf(x));
    const auto *q = reinterpret_cast<const uchar *>(bytesOf(y));
    const int size = int(std::min(x.size, y.size));
    for (int i = 0; i < size; ++i) {
        if (p[i] != q[i])
            return sign(int(p[i]) - int(q[i]));
        if (p[i] == 0)
            break;
    }
    // Sizes still count after a shared NUL: "a\0b" equals "a\0c" but comes before "a\0bcd".
    return sign(qint64(x.size) - qint64(y.size));
}

int JsonNames::compare(int a, QLatin1String key) const
{
    const Entry &x = m_entries[a];
    const auto *k = reinterpret_cast<const uchar *>(key.data());
    const int size = int(std::min<qint64>(x.size, key.size()));
    // By code units, or code points for UTF-8, which its bytes order alike.
    for (int i = 0; i < size; ++i) {
        // The uchar cast keeps a byte such as 0xC3 at 195, not -61 where char is signed. A NUL
        // does not end this comparison.
        const int c = x.utf16 ? int(unitsOf(x)[i]) : int(uchar(bytesOf(x)[i]));
        if (c != k[i])
            return sign(c - int(k[i]));
    }
    return sign(qint64(x.size) - qint64(key.size()));
}

bool JsonNames::regular(int a) const
{
    const Entry &x = m_entries[a];
    if (x.utf16) {
        const char16_t *p = unitsOf(x);
        // Pairs count too: U+1F600 begins with unit 0xD83D, below U+FFFD by units although the
        // code point is above it.
        return std::none_of(p, p + x.size, [](char16_t u) { return u >= 0xd800 && u <= 0xdfff; });
    }
    const char *p = bytesOf(x);
    return std::find(p, p + x.size, '\0') == p + x.size;
}
