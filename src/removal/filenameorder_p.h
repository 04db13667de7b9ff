#ifndef VELLPUBLIC_FILENAMEORDER_P_H
#define VELLPUBLIC_FILENAMEORDER_P_H

#include <cstddef>

namespace VellPublicPrivate
{

// The UTF-16 code units of a file name as Qt decodes it inside its path
// where file names are UTF-8 (QFile::decodeName, Qt 5 and Qt 6 alike): a
// byte-order mark is a character like any other, noncharacters too, and
// each byte that does not begin a valid sequence (a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate, past
// U+10FFFF) is one U+FFFD.
class FileNameUnits
{
public:
    // From byte @p from of the name, which must be where a sequence begins:
    // its start, or a byte that is not a continuation byte (10xxxxxx).
    FileNameUnits(const unsigned char *name, std::size_t length, std::size_t from = 0)
        : m_at(name + from)
        , m_end(name + length)
    {
    }

    // The next unit; false after the last.
    bool next(char16_t &unit);

private:
    const unsigned char *m_at;
    const unsigned char *m_end;
    char16_t m_low = 0; // of a surrogate pair, still to come
};

// QString::compare on two names as FileNameUnits decodes them, and for
// names that decode alike, their bytes: negative when @p a goes first, 0
// when they are the same name, positive otherwise. The order of QDir::Name
// where file names are UTF-8, without decoding what the names share.
int compareFileNames(const unsigned char *a, std::size_t aLength, const unsigned char *b, std::size_t bLength);

// Where two names' bytes first differ; @p length when the first @p length
// are the same.
std::size_t firstDifference(const unsigned char *a, const unsigned char *b, std::size_t length);

} // namespace VellPublicPrivate

#endif // VELLPUBLIC_FILENAMEORDER_P_H
