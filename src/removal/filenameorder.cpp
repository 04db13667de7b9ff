#include "filenameorder_p.h"

#include <cstdint>
#include <cstring>

namespace
{

bool isContinuation(unsigned byte)
{
    return (byte & 0xc0) == 0x80;
}

} // namespace

bool VellPublicPrivate::FileNameUnits::next(char16_t &unit)
{
    if (m_low) {
        unit = m_low;
        m_low = 0;
        return true;
    }
    if (m_at == m_end)
        return false;
    const unsigned lead = *m_at;
    if (lead < 0x80) {
        unit = char16_t(lead);
        ++m_at;
        return true;
    }
    // Qt's rules: the lead byte says how many continuation bytes follow;
    // where they are not all there, or what they give is not a character
    // that this length may encode, the lead byte alone is replaced and the
    // decoding goes on from the byte after it. A sequence cut short by the
    // end gives a U+FFFD for each of its bytes, as it does in Qt.
    int needed = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xc2 && lead < 0xe0) {
        needed = 1;
        code = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead < 0xf0) {
        needed = 2;
        code = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead < 0xf5) {
        needed = 3;
        code = lead & 0x07;
        least = 0x10000;
    }
    bool valid = needed > 0 && m_end - m_at > needed;
    for (int i = 1; valid && i <= needed; ++i) {
        valid = isContinuation(m_at[i]);
        code = code << 6 | (m_at[i] & 0x3f);
    }
    valid = valid && code >= least && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    if (!valid) {
        unit = u'\ufffd';
        ++m_at;
        return true;
    }
    m_at += needed + 1;
    if (code < 0x10000) {
        unit = char16_t(code);
    } else {
        code -= 0x10000;
        unit = char16_t(0xd800 + (code >> 10));
        m_low = char16_t(0xdc00 + (code & 0x3ff));
    }
    return true;
}

std::size_t VellPublicPrivate::firstDifference(const unsigned char *a, const unsigned char *b, std::size_t length)
{
    std::size_t i = 0;
    // Many bytes at a time: large folders' names share long beginnings.
    for (std::uint64_t u[4], v[4]; i + sizeof u <= length; i += sizeof u) {
        std::memcpy(u, a + i, sizeof u);
        std::memcpy(v, b + i, sizeof v);
        if (((u[0] ^ v[0]) | (u[1] ^ v[1]) | (u[2] ^ v[2]) | (u[3] ^ v[3])) != 0)
            break;
    }
    for (std::uint64_t u, v; i + 8 <= length; i += 8) {
        std::memcpy(&u, a + i, 8);
        std::memcpy(&v, b + i, 8);
        if (u != v)
            break;
    }
    while (i < length && a[i] == b[i])
        ++i;
    return i;
}

int VellPublicPrivate::compareFileNames(
    const unsigned char *a, std::size_t aLength, const unsigned char *b, std::size_t bLength)
{
    const std::size_t common = aLength < bLength ? aLength : bLength;
    const std::size_t i = firstDifference(a, b, common);
    if (i == common && aLength == bLength)
        return 0;
    // The end of a name as 0: no name holds a NUL.
    const unsigned x = i < aLength ? a[i] : 0;
    const unsigned y = i < bLength ? b[i] : 0;
    const int byBytes = x < y ? -1 : 1;
    // Every byte that is not a continuation byte begins a sequence (Qt
    // replaces a lead byte alone when its sequence is not valid), and what
    // the bytes before it decode to depends on it only through its being
    // one: so where both names go on with such a byte, or end, what they
    // share decodes alike, and two ASCII bytes decide.
    if (x < 0x80 && y < 0x80)
        return byBytes;
    std::size_t from = i;
    if (i > 0 && (isContinuation(x) || isContinuation(y))) {
        from = i - 1;
        while (from > 0 && isContinuation(a[from]))
            --from;
    }
    FileNameUnits u(a, aLength, from);
    FileNameUnits v(b, bLength, from);
    for (;;) {
        char16_t p = 0;
        char16_t q = 0;
        const bool more = u.next(p);
        if (more != v.next(q))
            return more ? 1 : -1;
        if (!more)
            return byBytes;
        if (p != q)
            return p < q ? -1 : 1;
    }
}
