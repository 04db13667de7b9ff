#include "jsonreader_p.h"

#include "descriptorfile_p.h"
#include "jsonnumber_p.h"
#include "utf8_p.h"

#include <QtCore/QtEndian>

#include <cstring>

using namespace VellPublicPrivate;

namespace
{

bool isSpace(uchar c)
{
    return c <= ' ' && ((1ull << c) & (1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\r'));
}

bool isStructural(uchar c)
{
    // '"', ',' and ':' fall below 64, the brackets above.
    constexpr quint64 low = 1ull << '"' | 1ull << ',' | 1ull << ':';
    constexpr quint64 high = 1ull << ('[' - 64) | 1ull << (']' - 64) | 1ull << ('{' - 64) | 1ull << ('}' - 64);
    return c < 64 ? (low >> c) & 1 : c < 128 && (high >> (c - 64)) & 1;
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

int hexValue(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Past the ASCII bytes from @p p that are neither quote nor backslash: what
// a string holds most, read eight at a time.
const char *skipPlain(const char *p, const char *end)
{
    while (end - p >= 8) {
        quint64 x;
        std::memcpy(&x, p, 8);
        if ((x & 0x8080808080808080ull) | hasZeroByte(x ^ 0x2222222222222222ull)
            | hasZeroByte(x ^ 0x5c5c5c5c5c5c5c5cull))
            break;
        p += 8;
    }
    while (p < end && uchar(*p) < 0x80 && *p != '"' && *p != '\\')
        ++p;
    return p;
}

} // namespace

QString VellPublicPrivate::jsonErrorText(JsonError error)
{
    switch (error) {
    case JsonError::None:
        return QStringLiteral("no error occurred");
    case JsonError::UnterminatedObject:
        return QStringLiteral("unterminated object");
    case JsonError::MissingNameSeparator:
        return QStringLiteral("missing name separator");
    case JsonError::UnterminatedArray:
        return QStringLiteral("unterminated array");
    case JsonError::MissingValueSeparator:
        return QStringLiteral("missing value separator");
    case JsonError::IllegalValue:
        return QStringLiteral("illegal value");
    case JsonError::TerminationByNumber:
        return QStringLiteral("invalid termination by number");
    case JsonError::IllegalNumber:
        return QStringLiteral("illegal number");
    case JsonError::IllegalEscapeSequence:
        return QStringLiteral("invalid escape sequence");
    case JsonError::IllegalUTF8String:
        return QStringLiteral("invalid UTF8 string");
    case JsonError::UnterminatedString:
        return QStringLiteral("unterminated string");
    case JsonError::MissingObject:
        return QStringLiteral("object is missing after a comma");
    case JsonError::DeepNesting:
        return QStringLiteral("too deeply nested document");
    case JsonError::DocumentTooLarge:
        return QStringLiteral("too large document");
    case JsonError::GarbageAtEnd:
        return QStringLiteral("garbage at the end of the document");
    }
    return QString();
}

JsonReader::JsonReader(JsonSource &source, JsonEvents &events)
    : m_source(source)
    , m_events(events)
{
    // A small file costs no allocation; a larger one, or one that grows, is
    // read a block at a time.
    const qint64 hint = source.sizeHint();
    if (hint >= 0 && hint < SmallBytes) {
        m_capacity = SmallBytes;
        m_buffer = m_small;
    } else {
        m_capacity = DescriptorBlockBytes;
        m_block.reset(new char[size_t(Lookahead + m_capacity)]);
        m_buffer = m_block.get();
    }
    m_p = m_end = m_buffer;
}

JsonReader::~JsonReader() = default;

JsonReader::Result JsonReader::read()
{
    const bool parsed = parse();
    if (m_sourceFailed || m_stopped)
        return Result::Stopped;
    return parsed ? Result::Parsed : Result::Malformed;
}

bool JsonReader::failAt(JsonError error, qint64 offset)
{
    m_error = error;
    m_errorOffset = offset;
    return false;
}

bool JsonReader::stop()
{
    m_stopped = true;
    return false;
}

// The hot paths, inlined where they are used.
Q_ALWAYS_INLINE bool JsonReader::eatSpace()
{
    if (m_p < m_end && !isSpace(uchar(*m_p)))
        return true;
    return eatMoreSpace();
}

// Qt's next token: the next byte after white space, consumed, or 0 when it
// is not a structural character (consumed all the same) or there is none.
Q_ALWAYS_INLINE int JsonReader::nextToken()
{
    if (!eatSpace())
        return 0;
    const uchar c = uchar(*m_p++);
    return isStructural(c) ? c : 0;
}

bool JsonReader::refill()
{
    if (m_atEnd)
        return false;
    // Only a few bytes of lookahead are ever left over.
    const int left = int(m_end - m_p);
    Q_ASSERT(left < Lookahead);
    std::memmove(m_buffer, m_p, size_t(left));
    m_base += m_p - m_buffer;
    m_p = m_buffer;
    const int count = m_source.read(m_buffer + left, m_capacity);
    m_end = m_p + left + qMax(0, count);
    if (count <= 0) {
        m_atEnd = true;
        m_sourceFailed = count < 0;
        return false;
    }
    return true;
}

bool JsonReader::need(int bytes)
{
    while (m_end - m_p < bytes) {
        if (!refill())
            return false;
    }
    return true;
}

int JsonReader::peek()
{
    if (m_p == m_end && !refill())
        return -1;
    return uchar(*m_p);
}

bool JsonReader::eatMoreSpace()
{
    for (;;) {
        const char *p = m_p;
        const char *const end = m_end;
        while (p < end) {
            if (!isSpace(uchar(*p))) {
                m_p = p;
                return true;
            }
            ++p;
            // Indentation, eight spaces at a time.
            quint64 x;
            while (end - p >= 8 && (std::memcpy(&x, p, 8), x == 0x2020202020202020ull))
                p += 8;
        }
        m_p = p;
        if (!refill())
            return false;
    }
}

bool JsonReader::open(bool object, bool reported)
{
    if (m_depth == MaxJsonNesting)
        return fail(JsonError::DeepNesting);
    ++m_depth;
    m_objects[size_t(m_depth)] = object;
    m_inObject = object;
    if (reported)
        m_reportDepth = m_depth;
    return true;
}

bool JsonReader::close()
{
    if (m_depth == m_reportDepth) {
        if (m_inObject && !m_events.objectEnds(m_depth))
            return stop();
        --m_reportDepth;
    }
    --m_depth;
    m_inObject = m_objects[size_t(m_depth)];
    return true;
}

bool JsonReader::parse()
{
    // One UTF-8 byte-order mark, and only when more follows it.
    if (need(4) && std::memcmp(m_p, "\xef\xbb\xbf", 3) == 0)
        m_p += 3;
    const int token = nextToken();
    if (token != '[' && token != '{')
        return fail(JsonError::IllegalValue);
    const bool object = token == '{';
    if (!open(object, m_events.value(0, object ? JsonEvents::Kind::Object : JsonEvents::Kind::Array)))
        return false;

    // Whether the innermost container has just opened, or a value in it
    // has just ended.
    bool opened = true;
    for (;;) {
        bool closes = false;
        if (m_inObject) {
            int t = nextToken();
            if (!opened) {
                if (t == ',') {
                    t = nextToken();
                    if (t == '}')
                        return fail(JsonError::MissingObject);
                    if (t != '"')
                        return fail(JsonError::UnterminatedObject);
                } else if (t != '}') {
                    return fail(JsonError::UnterminatedObject);
                }
            }
            closes = t == '}';
            if (!closes && t != '"')
                return fail(JsonError::UnterminatedObject);
            if (!closes && !parseMember())
                return false;
        } else if (opened) {
            if (!eatSpace())
                return fail(JsonError::UnterminatedArray);
            closes = *m_p == ']';
            if (closes)
                ++m_p;
        } else {
            const int t = nextToken();
            closes = t == ']';
            if (!closes && t != ',')
                return fail(eatSpace() ? JsonError::MissingValueSeparator : JsonError::UnterminatedArray);
            if (!closes && !eatSpace())
                return fail(JsonError::UnterminatedArray);
        }
        if (closes) {
            if (!close())
                return false;
            if (m_depth == 0)
                break;
            opened = false;
        } else if (!parseValue(opened)) {
            return false;
        }
    }
    if (eatSpace())
        return fail(JsonError::GarbageAtEnd);
    return true;
}

// A member after the quote that opens its name, up to its value.
bool JsonReader::parseMember()
{
    const bool reported = m_depth <= m_reportDepth;
    if (!parseString(reported ? Capture::Name : Capture::None))
        return false;
    if (reported) {
        JsonName name;
        name.utf16 = m_utf16;
        if (m_utf16) {
            name.units = m_name16.data();
            name.size = int(m_name16.size());
        } else {
            name.bytes = m_name8.data();
            name.size = int(m_name8.size());
        }
        if (!m_events.member(m_depth, name))
            return stop();
    }
    if (nextToken() != ':')
        return fail(JsonError::MissingNameSeparator);
    if (!eatSpace())
        return fail(JsonError::UnterminatedObject);
    return true;
}

// The value at m_p, which is not white space: a container is only opened.
bool JsonReader::parseValue(bool &opened)
{
    const bool reported = m_inObject && m_depth <= m_reportDepth;
    const auto report = [&](JsonEvents::Kind kind) { return reported && m_events.value(m_depth, kind); };
    opened = false;
    const char c = *m_p++;
    switch (c) {
    case '{':
    case '[': {
        const bool object = c == '{';
        opened = true;
        return open(object, report(object ? JsonEvents::Kind::Object : JsonEvents::Kind::Array));
    }
    case '"': {
        const bool kept = report(JsonEvents::Kind::String);
        if (!parseString(kept ? Capture::Text : Capture::None))
            return false;
        if (kept) {
            // QString::fromUtf8 drops a byte-order mark that begins the
            // bytes; an escape makes Qt 5 decode them itself, keeping it.
            const int dropped = !m_utf16 && m_rawByteOrderMark ? 1 : 0;
            m_events.text(
                m_text + dropped, qMin(m_textCount - dropped, int(JsonEvents::KeptUnits)), m_textUnits - dropped);
        }
        return true;
    }
    case 'n':
        report(JsonEvents::Kind::Other);
        return parseLiteral("ull");
    case 't':
        report(JsonEvents::Kind::Other);
        return parseLiteral("rue");
    case 'f':
        report(JsonEvents::Kind::Other);
        return parseLiteral("alse");
    case ',':
        return fail(JsonError::IllegalValue);
    case ']':
    case '}':
        return fail(JsonError::MissingObject);
    default:
        --m_p;
        report(JsonEvents::Kind::Other);
        return parseNumber();
    }
}

// The rest of a literal after its first letter: Qt asks for one byte more
// than that before it looks, and steps past each byte it compares.
bool JsonReader::parseLiteral(const char *rest)
{
    if (!need(int(std::strlen(rest)) + 1))
        return fail(JsonError::IllegalValue);
    for (; *rest; ++rest) {
        if (*m_p++ != *rest)
            return fail(JsonError::IllegalValue);
    }
    return true;
}

bool JsonReader::parseNumber()
{
    JsonNumber number;
    int c = peek();
    if (c == '-') {
        ++m_p;
        c = peek();
    }
    if (c == '0') {
        number.integerDigit('0');
        ++m_p;
        c = peek();
    } else {
        for (; isDigit(c); c = peek()) {
            number.integerDigit(char(c));
            ++m_p;
        }
    }
    if (c == '.') {
        ++m_p;
        for (c = peek(); isDigit(c); c = peek()) {
            number.fractionDigit(char(c));
            ++m_p;
        }
    }
    if (c == 'e' || c == 'E') {
        number.exponentMark();
        ++m_p;
        c = peek();
        if (c == '-' || c == '+') {
            number.exponentSign(char(c));
            ++m_p;
            c = peek();
        }
        for (; isDigit(c); c = peek()) {
            number.exponentDigit(char(c));
            ++m_p;
        }
    }
    if (c < 0)
        return fail(JsonError::TerminationByNumber);
    if (!number.accepted())
        return fail(JsonError::IllegalNumber);
    return true;
}

// The string after its opening quote, in one pass where Qt 5 makes two when
// it meets an escape: its checks and its offsets are those of Qt's passes.
bool JsonReader::parseString(Capture capture)
{
    m_utf16 = false;
    if (capture == Capture::None) {
        // Most strings: plain ASCII, in the block, a byte after them.
        const char *p = skipPlain(m_p, m_end);
        if (m_end - p >= 2 && *p == '"') {
            m_p = p + 1;
            return true;
        }
    } else if (capture == Capture::Name) {
        m_name8.clear();
        m_name16.clear();
        m_nameRoom = m_events.nameRoom();
    } else if (capture == Capture::Text) {
        m_textCount = 0;
        m_textUnits = 0;
        m_rawByteOrderMark = false;
    }
    for (;;) {
        const char *run = m_p;
        m_p = skipPlain(m_p, m_end);
        if (capture != Capture::None && m_p != run && !keep(run, int(m_p - run), capture))
            return false;
        if (m_p == m_end) {
            if (refill())
                continue;
            // No closing quote: Qt's pointer stops one past the end.
            return failAt(JsonError::UnterminatedString, offset() + 1);
        }
        const char c = *m_p;
        if (c == '"') {
            ++m_p;
            // Qt wants a byte after the closing quote.
            if (!need(1))
                return fail(JsonError::UnterminatedString);
            return true;
        }
        if (c == '\\') {
            if (!parseEscape(capture))
                return false;
            continue;
        }
        if (!parseUtf8(capture))
            return false;
    }
}

bool JsonReader::parseEscape(Capture capture)
{
    ++m_p;
    if (!need(1)) {
        // Qt's first pass stops at the first escape and wants a byte after
        // the backslash; the second one reads the escapes.
        return fail(m_utf16 ? JsonError::IllegalEscapeSequence : JsonError::UnterminatedString);
    }
    if (!m_utf16) {
        m_utf16 = true;
        if (capture == Capture::Name && !toUtf16())
            return false;
    }
    const char escaped = *m_p++;
    switch (escaped) {
    case '"':
    case '\\':
    case '/':
        return keepUnit(char16_t(escaped), capture);
    case 'b':
        return keepUnit(0x8, capture);
    case 'f':
        return keepUnit(0xc, capture);
    case 'n':
        return keepUnit(0xa, capture);
    case 'r':
        return keepUnit(0xd, capture);
    case 't':
        return keepUnit(0x9, capture);
    case 'u': {
        if (!need(4))
            return fail(JsonError::IllegalEscapeSequence);
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            const int digit = hexValue(uchar(*m_p));
            if (digit < 0)
                return fail(JsonError::IllegalEscapeSequence);
            unit = char16_t(unit << 4 | digit);
        }
        return keepUnit(unit, capture);
    }
    default:
        if (uchar(escaped) < 0x80)
            return keepUnit(char16_t(escaped), capture);
        // Qt takes the byte as a signed char: 0xffffff00 | byte, which it
        // writes as the "surrogate pair" U+D7BF, U+DF00 | byte.
        const char16_t units[2] = {0xd7bf, char16_t(0xdf00 | uchar(escaped))};
        return keepUnits(units, 2, capture);
    }
}

// One UTF-8 sequence at m_p, whose first byte is not ASCII, as Qt 5 checks
// it: no overlong form, no surrogate, nothing above U+10FFFF; noncharacters
// pass. A sequence cut by the end of the input is an error at its start.
bool JsonReader::parseUtf8(Capture capture)
{
    const Utf8::Lead lead = Utf8::lead(uchar(*m_p));
    const int size = lead.length;
    if (size < 2 || !need(size))
        return fail(JsonError::IllegalUTF8String);
    char32_t code = lead.bits;
    for (int i = 1; i < size; ++i) {
        const uchar next = uchar(m_p[i]);
        if (!Utf8::continues(next))
            return fail(JsonError::IllegalUTF8String);
        code = code << 6 | (next & 0x3f);
    }
    if (!Utf8::isTaken(code, lead))
        return fail(JsonError::IllegalUTF8String);
    if (capture == Capture::Text && m_textUnits == 0 && !m_utf16 && code == 0xfeff)
        m_rawByteOrderMark = true;
    bool kept;
    if (!m_utf16 && capture == Capture::Name) {
        kept = keep(m_p, size, capture);
    } else if (QChar::requiresSurrogates(code)) {
        const char16_t units[2] = {char16_t(QChar::highSurrogate(code)), char16_t(QChar::lowSurrogate(code))};
        kept = keepUnits(units, 2, capture);
    } else {
        kept = keepUnit(char16_t(code), capture);
    }
    m_p += size;
    return kept;
}

// Qt 5 holds a string with an escape in UTF-16, decoded from its start
// (its own decoding, which keeps a byte-order mark). The bytes so far are
// valid UTF-8.
bool JsonReader::toUtf16()
{
    const auto *p = reinterpret_cast<const uchar *>(m_name8.data());
    const auto *end = p + m_name8.size();
    while (p < end) {
        const char32_t code = Utf8::decodeValid(p);
        if (QChar::requiresSurrogates(code)) {
            m_name16.push_back(char16_t(QChar::highSurrogate(code)));
            m_name16.push_back(char16_t(QChar::lowSurrogate(code)));
        } else {
            m_name16.push_back(char16_t(code));
        }
    }
    m_name8.clear();
    return nameFits(2 * qint64(m_name16.size()));
}

// Whether a name of @p bytes, as Qt 5 stores it, fits the room it has.
bool JsonReader::nameFits(qint64 bytes)
{
    if (bytes <= m_nameRoom)
        return true;
    m_events.nameTooLong();
    return stop();
}

void JsonReader::keepText(char16_t unit)
{
    if (m_textCount <= JsonEvents::KeptUnits)
        m_text[m_textCount++] = unit;
    ++m_textUnits;
}

// ASCII bytes, or one whole UTF-8 sequence of a name.
bool JsonReader::keep(const char *bytes, int size, Capture capture)
{
    if (capture == Capture::Name && !m_utf16) {
        if (!nameFits(qint64(m_name8.size()) + size))
            return false;
        m_name8.append(bytes, size_t(size));
        return true;
    }
    if (capture == Capture::Name && !nameFits(2 * (qint64(m_name16.size()) + size)))
        return false;
    for (int i = 0; i < size; ++i) {
        if (capture == Capture::Name)
            m_name16.push_back(char16_t(uchar(bytes[i])));
        else if (capture == Capture::Text)
            keepText(char16_t(uchar(bytes[i])));
    }
    return true;
}

bool JsonReader::keepUnits(const char16_t *units, int count, Capture capture)
{
    if (capture == Capture::Name) {
        if (!nameFits(2 * (qint64(m_name16.size()) + count)))
            return false;
        m_name16.append(units, size_t(count));
    } else if (capture == Capture::Text) {
        for (int i = 0; i < count; ++i)
            keepText(units[i]);
    }
    return true;
}
