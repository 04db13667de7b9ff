#ifndef UTF8_P_H
#define UTF8_P_H

#include <QtCore/QtGlobal>

// UTF-8 as Qt 5 reads it, in its codec and in its JSON parser alike.
namespace VellPublicPrivate::Utf8
{

// A sequence as its first byte announces it: its length in bytes (1 for
// ASCII, 0 for a byte that begins none: a continuation byte, 0xC0, 0xC1 and
// 0xF5 and above), the least code point it may encode, and the code point's
// bits in that byte.
struct Lead
{
    int length;
    char32_t least;
    char32_t bits;
};

constexpr Lead lead(uchar b)
{
    if (b < 0x80)
        return {1, 0, b};
    if (b <= 0xc1 || b >= 0xf5)
        return {0, 0, 0};
    if (b < 0xe0)
        return {2, 0x80, char32_t(b & 0x1f)};
    if (b < 0xf0)
        return {3, 0x800, char32_t(b & 0x0f)};
    return {4, 0x10000, char32_t(b & 0x07)};
}

constexpr bool continues(uchar b)
{
    return (b & 0xc0) == 0x80;
}

// Whether @p c, decoded from a sequence announced with @p lead, may be
// taken: no overlong form, no surrogate, nothing above U+10FFFF
// (noncharacters pass).
constexpr bool isTaken(char32_t c, const Lead &lead)
{
    return c >= lead.least && (c < 0xd800 || c > 0xdfff) && c <= 0x10ffff;
}

// The code point of the valid sequence at @p p, which it steps past.
inline char32_t decodeValid(const uchar *&p)
{
    const Lead first = lead(*p++);
    char32_t code = first.bits;
    for (int i = 1; i < first.length; ++i)
        code = code << 6 | (*p++ & 0x3f);
    return code;
}

} // namespace VellPublicPrivate::Utf8

#endif // UTF8_P_H
