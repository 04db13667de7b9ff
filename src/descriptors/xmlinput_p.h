#ifndef XMLINPUT_P_H
#define XMLINPUT_P_H

#include "xmlutf8_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

class QIODevice;
class QTextDecoder;

namespace VellPublicPrivate
{

// The characters of an XML descriptor, decoded as Qt 5's QXmlInputSource
// decodes a device: slices of 1,024 bytes, the first one judged by its
// byte-order mark or its first bytes (UTF-8 unless they say UTF-16 or
// UTF-32), then by the encoding that an XML declaration at its very start
// names, if the build's Qt knows that name; decoded by Qt's own codecs. The
// file is read once, front to back, in blocks; nothing is kept but the
// current block and slice.
class XmlInput
{
public:
    // Reads @p device, which must stay open, never more than @p maxBytes.
    // @p size is what the system says the file holds (0 if it does not
    // know): a read that ends short once that much is read ends the file.
    XmlInput(QIODevice &device, qint64 maxBytes, qint64 size = 0);
#ifdef Q_OS_UNIX
    // The same from a POSIX file descriptor, which stays open.
    XmlInput(int descriptor, qint64 maxBytes, qint64 size = 0);
#endif
    ~XmlInput();
    XmlInput(const XmlInput &) = delete;
    XmlInput &operator=(const XmlInput &) = delete;

    // The end of the document, as the reader sees it: after the last
    // character, at a slice that decodes to nothing, and at U+FFFE or U+FFFF
    // in the text.
    static constexpr char16_t End = 0xffff;

    // The next character, or End (for good, once it was given).
    char16_t next()
    {
        if (m_pos < m_length) {
            const char16_t c = m_text[m_pos++];
            return c >= 0xfffe ? End : c;
        }
        return nextSlice();
    }

    // The characters of the current slice not read yet, for a caller that
    // takes several at once; skip() says how many it took.
    const char16_t *ahead() const
    {
        return m_text + m_pos;
    }
    int aheadCount() const
    {
        return m_length - m_pos;
    }
    void skip(int count)
    {
        m_pos += count;
    }

    // Why the document ended early, if it did: reading failed, or the file
    // holds more than the bound (reason() says which).
    bool failed() const
    {
        return !m_reason.isEmpty();
    }
    const QString &reason() const
    {
        return m_reason;
    }

private:
    // What QXmlInputSource takes from the device at a time; the decoding and
    // the search for the encoding declaration depend on these slices.
    static constexpr int SliceBytes = 1024;
    // A file smaller than this is read here whole, a larger one in blocks on
    // the heap.
    static constexpr int InlineBlockBytes = 4 * SliceBytes;

    char16_t nextSlice();
    // The next slice of bytes, empty at the end of the file.
    bool readSlice(const char *&bytes, int &size);
    // Decodes a slice: m_text and m_length.
    void decode(const char *bytes, int size);
    void decodeWithCodec(const char *bytes, int size);

    // What the bytes are read from: the device, or else the descriptor.
    qint64 read(char *data, qint64 size);

    QIODevice *const m_device;
    const int m_descriptor = -1;
    const qint64 m_maxBytes;
    const qint64 m_size;
    qint64 m_read = 0;
    bool m_atEnd = false;
    bool m_lastBlock = false;
    const char *m_block = nullptr;
    int m_blockSize = 0;
    int m_blockUsed = 0;
    std::unique_ptr<char[]> m_heapBlock;

    const char16_t *m_text = nullptr;
    int m_pos = 0;
    int m_length = 0;

    // As QXmlInputSource keeps them: the decoder, and the text and bytes read
    // while an encoding declaration may still be on its way. Qt's UTF-8
    // decoder is written down in XmlUtf8Decoder; other codecs decode to
    // m_slice.
    bool m_started = false;
    bool m_utf8 = false;
    XmlUtf8Decoder m_utf8Decoder;
    std::unique_ptr<QTextDecoder> m_decoder;
    QString m_slice;
    bool m_lookingForDeclaration = true;
    QString m_declarationText;
    QByteArray m_declarationBytes;

    QString m_reason;

    char m_inlineBlock[InlineBlockBytes];
    char16_t m_units[SliceBytes + 1];
};

} // namespace VellPublicPrivate

#endif // XMLINPUT_P_H
