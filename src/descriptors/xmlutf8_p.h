#ifndef XMLUTF8_P_H
#define XMLUTF8_P_H

#include <QtCore/QtGlobal>

namespace VellPublicPrivate
{

// UTF-8 decoded as a QTextDecoder of Qt 5's UTF-8 codec built with SSE2
// (x86-64, the DLL's Qt) decodes it, one slice after another, without its
// QString. Every build decodes UTF-8 with this, not with its own Qt's codec:
// at slice boundaries Qt 6's codec (Core5Compat) and Qt 5's built without
// SSE2 (Debian's i386 Qt) give other text, and so other answers
// (xmlutf8test holds each build to the reference codec's answers):
// - each byte that begins no valid sequence gives one U+FFFD, so that an
//   overlong form, a surrogate or a code point above U+10FFFF gives one for
//   each of its bytes;
// - a sequence cut by the end of a slice waits for the next slice, and
//   becomes a single U+FFFD if that does not complete it; a slice that only
//   adds to it gives nothing at all;
// - U+FEFF is dropped as a byte-order mark only as the first character that
//   the codec decodes a byte at a time, and then only if it completes a cut
//   sequence or begins its slice. The codec takes runs of ASCII sixteen
//   bytes at a time (SSE2) without that path, so an ASCII slice of a
//   multiple of sixteen bytes leaves the mark still to come.
class XmlUtf8Decoder
{
public:
    // Decodes the @p size bytes at @p bytes (at least one) to @p out, which
    // has room for size + 1 units: the units written.
    int decode(const char *bytes, int size, char16_t *out);

private:
    uchar m_cut[3] = {0, 0, 0};
    int m_cutLength = 0;
    bool m_headerDone = false;
};

} // namespace VellPublicPrivate

#endif // XMLUTF8_P_H
