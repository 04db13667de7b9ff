#ifndef XMLCHARS_P_H
#define XMLCHARS_P_H

#include <QtCore/QtGlobal>

// The character classes of Qt 5.15's XML reader, written down so that no
// build's Qt changes them: what may begin or continue a name, what counts as
// white space between markup, and what QString::simplified() drops.
namespace VellPublicPrivate::XmlChars
{

enum class NameClass : quint8 { Start, Part, None };

// Beyond ASCII, Qt 5.15's Unicode 13 categories: letters (Lu, Ll, Lt, Lm, Lo)
// and letter numbers (Nl) start a name, digits, other numbers and marks may
// follow; surrogates, and so every character beyond the BMP, never belong.
NameClass nameClassBeyondAscii(char16_t c);

constexpr NameClass nameClass(char16_t c)
{
    if (c >= 0x80)
        return nameClassBeyondAscii(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')
        return NameClass::Start;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.')
        return NameClass::Part;
    return NameClass::None;
}

inline bool isNameStart(char16_t c)
{
    return nameClass(c) == NameClass::Start;
}

// White space between markup: only these four.
inline bool isMarkupSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// QChar::isSpace of Qt 5.15: what QString::simplified() takes away, so that a
// run of only these is white space to the DOM.
inline bool isSpace(char16_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0d);
    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029
        || c == 0x202f || c == 0x205f || c == 0x3000;
}

} // namespace VellPublicPrivate::XmlChars

#endif // XMLCHARS_P_H
