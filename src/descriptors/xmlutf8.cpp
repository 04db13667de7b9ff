#include "xmlutf8_p.h"

#include "utf8_p.h"

#include <QtCore/QtEndian>

#include <cstring>

using namespace VellPublicPrivate;

namespace
{

constexpr int Error = -1;
constexpr int Cut = -2;

// One character from its first byte @p b, the bytes after it from @p src to
// @p end: how many bytes it took, Error if @p b begins no valid sequence, or
// Cut if the bytes end inside one.
int decodeOne(uchar b, const uchar *src, const uchar *end, char16_t *&dst)
{
    if (b < 0x80) {
        *dst++ = b;
        return 1;
    }
    const Utf8::Lead lead = Utf8::lead(b);
    if (lead.length == 0)
        return Error;
    const int available = int(end - src);
    if (available < lead.length - 1) {
        // A cut sequence, unless a byte already there continues nothing.
        for (int i = 0; i < available; ++i) {
            if (!Utf8::continues(src[i]))
                return Error;
        }
        return Cut;
    }
    char32_t c = lead.bits;
    for (int i = 0; i < lead.length - 1; ++i) {
        if (!Utf8::continues(src[i]))
            return Error;
        c = (c << 6) | (src[i] & 0x3f);
    }
    if (!Utf8::isTaken(c, lead))
        return Error;
    if (c < 0x10000) {
        *dst++ = char16_t(c);
    } else {
        *dst++ = char16_t(0xd7c0 + (c >> 10));
        *dst++ = char16_t(0xdc00 + (c & 0x3ff));
    }
    return lead.length;
}

// The high bit of each of the eight bytes at @p p.
quint64 highBits(const uchar *p)
{
    return qFromLittleEndian<quint64>(p) & 0x8080808080808080ull;
}

// The @p N ASCII bytes at @p src as UTF-16, through a copy of their own,
// which the compiler knows @p dst does not overlap.
template<int N> void widen(char16_t *dst, const uchar *src)
{
    uchar ascii[N];
    std::memcpy(ascii, src, N);
    for (int i = 0; i < N; ++i)
        dst[i] = ascii[i];
}

// Qt's SSE2 step: sixteen ASCII bytes at a time. In sixteen (or, fewer
// left, eight) bytes that are not all ASCII, the ASCII ones before the first
// other byte are copied, and the byte-at-a-time path goes on up to the last
// other byte, @p nextAscii. True if it copied everything.
bool copyAscii(char16_t *&dst, const uchar *&nextAscii, const uchar *&src, const uchar *end)
{
    const auto stop = [&](quint64 low, quint64 high) {
        const int first = low ? qCountTrailingZeroBits(low) / 8 : 8 + qCountTrailingZeroBits(high) / 8;
        const int last = high ? 15 - qCountLeadingZeroBits(high) / 8 : 7 - qCountLeadingZeroBits(low) / 8;
        nextAscii = src + last + 1;
        for (int i = 0; i < first; ++i)
            *dst++ = *src++;
        return false;
    };
    for (; end - src >= 16; src += 16, dst += 16) {
        const quint64 low = highBits(src);
        const quint64 high = highBits(src + 8);
        if (low | high)
            return stop(low, high);
        widen<16>(dst, src);
    }
    // Eight ASCII bytes are left to the byte path.
    if (end - src >= 8) {
        if (const quint64 low = highBits(src))
            return stop(low, 0);
    }
    return src == end;
}

} // namespace

int VellPublicPrivate::XmlUtf8Decoder::decode(const char *bytes, int size, char16_t *out)
{
    const uchar *src = reinterpret_cast<const uchar *>(bytes);
    const uchar *const end = src + size;
    char16_t *dst = out;
    if (m_cutLength > 0) {
        uchar sequence[4] = {0, 0, 0, 0};
        const int added = qMin(4 - m_cutLength, size);
        std::memcpy(sequence, m_cut, size_t(m_cutLength));
        std::memcpy(sequence + m_cutLength, src, size_t(added));
        const int taken = decodeOne(sequence[0], sequence + 1, sequence + m_cutLength + added, dst);
        if (taken == Cut) {
            std::memcpy(m_cut, sequence, size_t(m_cutLength + added));
            m_cutLength += added;
            return 0;
        }
        if (taken == Error) {
            *dst++ = 0xfffd;
        } else {
            if (!m_headerDone) {
                m_headerDone = true;
                if (dst[-1] == 0xfeff)
                    --dst;
            }
            src += taken - m_cutLength;
        }
        m_cutLength = 0;
    }
    const uchar *const start = src;
    const uchar *nextAscii = src;
    while (src < end) {
        // Once the mark is settled, how ASCII is copied makes no difference.
        if (m_headerDone) {
            for (; end - src >= 8 && !highBits(src); src += 8, dst += 8)
                widen<8>(dst, src);
            while (src < end && *src < 0x80)
                *dst++ = *src++;
            if (src == end)
                break;
        } else if (src >= nextAscii && copyAscii(dst, nextAscii, src, end)) {
            break;
        }
        const int taken = decodeOne(*src, src + 1, end, dst);
        if (taken == Cut) {
            m_cutLength = int(end - src);
            std::memcpy(m_cut, src, size_t(m_cutLength));
            break;
        }
        if (taken == Error) {
            *dst++ = 0xfffd;
            ++src;
            continue;
        }
        src += taken;
        if (!m_headerDone) {
            m_headerDone = true;
            if (src == start + 3 && dst[-1] == 0xfeff)
                --dst;
        }
    }
    return int(dst - out);
}
