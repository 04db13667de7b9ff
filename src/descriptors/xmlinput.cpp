#include "xmlinput_p.h"

#include "descriptorfile_p.h"

#include <QtCore/QIODevice>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

#include <QTextCodec>

#include <algorithm>
#include <vector>

namespace
{

// What is read from the file at a time.
constexpr int BlockBytes = 64 * 1024;

// The codec that the first bytes of the document call for, by its MIB number:
// a UTF-32 or UTF-16 byte-order mark, or a '<' in one of those forms, and
// UTF-8 otherwise.
int mibOfFirstBytes(const char *bytes, int size)
{
    const auto at = [&](int i) { return uchar(bytes[i]); };
    if (size >= 4) {
        if ((at(0) == 0 && at(1) == 0 && at(2) == 0xfe && at(3) == 0xff)
            || (at(0) == 0xff && at(1) == 0xfe && at(2) == 0 && at(3) == 0))
            return 1017;
        if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0)
            return 1019;
        if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<')
            return 1018;
    }
    if (size >= 2) {
        if ((at(0) == 0xfe && at(1) == 0xff) || (at(0) == 0xff && at(1) == 0xfe))
            return 1015;
        if (at(0) == '<' && at(1) == 0)
            return 1014;
        if (at(0) == 0 && at(1) == '<')
            return 1013;
    }
    return 106;
}

// The encoding named in an XML declaration at the start of the @p length
// characters at @p text, as QXmlInputSource finds it: the text must begin
// with "<?xml" (or as much of it as there is), and the name is what stands
// between the first two quotes after the first "encoding", all before the
// first '>'. False if no name was found; without a '>' yet, @p needMore says
// whether to look again with more text: only within the first 255
// characters.
bool declaredEncoding(const char16_t *text, int length, bool &needMore, int &from, int &to)
{
    needMore = false;
    static const char start[] = "<?xml";
    for (int i = 0; i < 5 && i < length; ++i) {
        if (text[i] != start[i])
            return false;
    }
    const char16_t *const gt = std::find(text, text + length, u'>');
    const int end = int(gt - text);
    if (end == length) {
        needMore = length < 255;
        return false;
    }
    // The first "encoding" anywhere, if it begins before the '>'.
    static const char word[] = "encoding";
    int pos = 0;
    for (; pos < end; ++pos) {
        if (text[pos] == 'e' && end - pos >= 8 && std::equal(word, word + 8, text + pos))
            break;
    }
    if (pos >= end)
        return false;
    const auto isQuote = [](char16_t c) { return c == '\'' || c == '"'; };
    while (pos < end && !isQuote(text[pos]))
        ++pos;
    if (pos == end)
        return false;
    from = ++pos;
    while (pos < end && !isQuote(text[pos]))
        ++pos;
    to = pos;
    return to > from;
}

// The codec of a MIB number that the first bytes choose, looked up once.
QTextCodec *unicodeCodec(int mib)
{
    static QTextCodec *const codecs[] = {QTextCodec::codecForMib(106), QTextCodec::codecForMib(1013),
        QTextCodec::codecForMib(1014), QTextCodec::codecForMib(1015), QTextCodec::codecForMib(1017),
        QTextCodec::codecForMib(1018), QTextCodec::codecForMib(1019)};
    switch (mib) {
    case 1013:
    case 1014:
    case 1015:
        return codecs[mib - 1012];
    case 1017:
    case 1018:
    case 1019:
        return codecs[mib - 1013];
    default:
        return codecs[0];
    }
}

// QTextCodec::codecForName() of the name's Latin-1 bytes. Every build's Qt
// gives its own UTF-8 codec for "UTF-8" in any letter case, the usual name,
// without the lookup.
QTextCodec *codecNamed(const char16_t *name, int length)
{
    static const char utf8[] = "utf-8";
    bool isUtf8 = length == 5;
    for (int i = 0; isUtf8 && i < 5; ++i)
        isUtf8 = name[i] == char16_t(utf8[i]) || (i < 3 && name[i] == char16_t(utf8[i] - 0x20));
    if (isUtf8)
        return unicodeCodec(106);
    return QTextCodec::codecForName(QString(reinterpret_cast<const QChar *>(name), length).toLatin1());
}

} // namespace

VellPublicPrivate::XmlInput::XmlInput(QIODevice &device, qint64 maxBytes, qint64 size)
    : m_device(&device)
    , m_maxBytes(maxBytes)
    , m_size(size)
{
}

#ifdef Q_OS_UNIX
VellPublicPrivate::XmlInput::XmlInput(int descriptor, qint64 maxBytes, qint64 size)
    : m_device(nullptr)
    , m_descriptor(descriptor)
    , m_maxBytes(maxBytes)
    , m_size(size)
{
}
#endif

qint64 VellPublicPrivate::XmlInput::read(char *data, qint64 size)
{
    if (m_device) {
        const qint64 got = m_device->read(data, size);
        if (got < 0)
            m_reason = QStringLiteral("cannot read the file: %1").arg(m_device->errorString());
        return got;
    }
#ifdef Q_OS_UNIX
    for (;;) {
        const ssize_t got = ::read(m_descriptor, data, size_t(size));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            m_reason = QStringLiteral("cannot read the file: %1").arg(qt_error_string(errno));
            return -1;
        }
    }
#else
    return -1;
#endif
}

VellPublicPrivate::XmlInput::~XmlInput() = default;

char16_t VellPublicPrivate::XmlInput::nextSlice()
{
    m_pos = m_length = 0;
    const char *bytes = nullptr;
    int size = 0;
    if (m_atEnd || !readSlice(bytes, size))
        return End;
    decode(bytes, size);
    // A slice that decodes to nothing ends the document there.
    if (m_length == 0) {
        m_atEnd = true;
        return End;
    }
    return next();
}

bool VellPublicPrivate::XmlInput::readSlice(const char *&bytes, int &size)
{
    if (m_blockUsed == m_blockSize) {
        if (m_lastBlock) {
            m_atEnd = true;
            return false;
        }
        const qint64 left = m_maxBytes - m_read;
        if (left == 0) {
            // A file may end just at the bound; one that still delivers is
            // larger than the bound.
            char more;
            if (read(&more, 1) > 0)
                m_reason = largerThan(m_maxBytes);
            m_atEnd = true;
            return false;
        }
        // A small file is read into a block of its size, and at once.
        const qint64 wanted
            = std::min<qint64>(m_size > 0 && m_read < m_size ? m_size - m_read + 1 : BlockBytes, BlockBytes);
        const int capacity = int(std::min<qint64>(wanted, left));
        char *block = m_inlineBlock;
        if (capacity > InlineBlockBytes) {
            if (!m_heapBlock)
                m_heapBlock.reset(new char[BlockBytes]);
            block = m_heapBlock.get();
        }
        const qint64 got = read(block, capacity);
        m_blockSize = m_blockUsed = 0;
        if (got <= 0) {
            m_atEnd = true;
            return false;
        }
        // A read of a regular file ends short only at its end; one that
        // reports no size, or another than it has, is read to an empty read.
        m_lastBlock = got < capacity && m_size > 0 && m_read + got >= m_size;
        m_block = block;
        m_blockSize = int(got);
        m_read += got;
    }
    bytes = m_block + m_blockUsed;
    size = std::min(SliceBytes, m_blockSize - m_blockUsed);
    m_blockUsed += size;
    return true;
}

void VellPublicPrivate::XmlInput::decodeWithCodec(const char *bytes, int size)
{
    m_slice = m_decoder->toUnicode(bytes, size);
    m_text = reinterpret_cast<const char16_t *>(m_slice.constData());
    m_length = int(m_slice.size());
}

void VellPublicPrivate::XmlInput::decode(const char *bytes, int size)
{
    // As QXmlInputSource::fromRawData() with beginning false: the first
    // slice chooses the decoder; until the declaration is settled, each
    // slice is looked at again with what came before.
    int mib = 106;
    if (!m_started) {
        m_started = true;
        mib = mibOfFirstBytes(bytes, size);
        m_utf8 = mib == 106;
        if (!m_utf8)
            m_decoder.reset(unicodeCodec(mib)->makeDecoder());
    }
    if (m_utf8) {
        m_length = m_utf8Decoder.decode(bytes, size, m_units);
        m_text = m_units;
    } else {
        decodeWithCodec(bytes, size);
    }
    if (!m_lookingForDeclaration)
        return;
    const char16_t *text = m_text;
    int length = m_length;
    if (!m_declarationText.isEmpty()) {
        m_declarationText.append(reinterpret_cast<const QChar *>(m_text), m_length);
        text = reinterpret_cast<const char16_t *>(m_declarationText.constData());
        length = int(m_declarationText.size());
    }
    bool needMore = false;
    int from = 0;
    int to = 0;
    if (declaredEncoding(text, length, needMore, from, to)) {
        QTextCodec *codec = codecNamed(text + from, to - from);
        // Compared with the first slice's choice, or with UTF-8 on later
        // slices, as QXmlInputSource compares; the new decoder is given the
        // bytes before this slice first, in one go.
        if (codec && codec->mibEnum() != mib) {
            m_utf8 = codec == unicodeCodec(106);
            if (m_utf8) {
                m_decoder.reset();
                m_utf8Decoder = XmlUtf8Decoder();
                if (!m_declarationBytes.isEmpty()) {
                    std::vector<char16_t> primed(size_t(m_declarationBytes.size()) + 1);
                    m_utf8Decoder.decode(m_declarationBytes.constData(), int(m_declarationBytes.size()), primed.data());
                }
                m_length = m_utf8Decoder.decode(bytes, size, m_units);
                m_text = m_units;
            } else {
                m_decoder.reset(codec->makeDecoder());
                m_decoder->toUnicode(m_declarationBytes.constData(), int(m_declarationBytes.size()));
                decodeWithCodec(bytes, size);
            }
        }
    }
    // What a later slice would be judged with; nothing, once it is settled.
    m_lookingForDeclaration = needMore;
    if (needMore) {
        if (m_declarationText.isEmpty())
            m_declarationText = QString(reinterpret_cast<const QChar *>(m_text), m_length);
        m_declarationBytes.append(bytes, size);
    } else {
        m_declarationText.clear();
        m_declarationBytes.clear();
    }
}
