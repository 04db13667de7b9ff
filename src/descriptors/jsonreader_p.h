#ifndef JSONREADER_P_H
#define JSONREADER_P_H

#include <QtCore/QString>

#include <bitset>
#include <memory>
#include <string>

namespace VellPublicPrivate
{

// QJsonParseError::ParseError, by value.
enum class JsonError {
    None = 0,
    UnterminatedObject = 1,
    MissingNameSeparator = 2,
    UnterminatedArray = 3,
    MissingValueSeparator = 4,
    IllegalValue = 5,
    TerminationByNumber = 6,
    IllegalNumber = 7,
    IllegalEscapeSequence = 8,
    IllegalUTF8String = 9,
    UnterminatedString = 10,
    MissingObject = 11,
    DeepNesting = 12,
    DocumentTooLarge = 13,
    GarbageAtEnd = 14,
};

// QJsonParseError::errorString() of @p error, untranslated.
QString jsonErrorText(JsonError error);

// Qt 5's parser refuses containers nested deeper than this.
constexpr int MaxJsonNesting = 1024;

// A member name as Qt 5's parser stores it: its UTF-8 bytes as they are
// when it holds no escape, else UTF-16. The two compare differently.
struct JsonName
{
    bool utf16 = false;
    const char *bytes = nullptr;
    const char16_t *units = nullptr;
    // Bytes or units.
    int size = 0;
};

// Where the reader's bytes come from.
class JsonSource
{
public:
    virtual ~JsonSource() = default;
    // Fills @p buffer with at most @p capacity bytes: how many, 0 at the
    // end, -1 if reading failed.
    virtual int read(char *buffer, int capacity) = 0;
    // How many bytes the source expects to give, or -1: the reader's buffer
    // is no larger than that and a block.
    virtual qint64 sizeHint() const { return -1; }
};

// What the reader reports: the members of the objects that the handler asks
// for (the top-level object, and those it asks for among its members'
// values), nothing deeper.
class JsonEvents
{
public:
    enum class Kind { Object, Array, String, Other };

    virtual ~JsonEvents() = default;
    // The top-level value (@p depth 0) or a value of a member of a reported
    // object at @p depth begins. For an object: true reports its members;
    // for a string: true hands its text to text().
    virtual bool value(int depth, Kind kind) = 0;
    // The name of the next member of the reported object at @p depth: false
    // stops the reading.
    virtual bool member(int depth, const JsonName &name) = 0;
    // The text of a string asked for, as QJsonValue::toString() gives it:
    // its first @p count units (at most KeptUnits) of @p units in all.
    virtual void text(const char16_t *first, int count, qint64 units) = 0;
    // The reported object at @p depth ends: false stops the reading.
    virtual bool objectEnds(int depth) = 0;
    // Room for the next name, in the bytes that Qt 5 stores of it (two a
    // unit in UTF-16); a longer one stops the reading with nameTooLong().
    virtual qint64 nameRoom() const = 0;
    virtual void nameTooLong() = 0;

    static constexpr int KeptUnits = 64;
};

// Reads JSON as QJsonDocument::fromJson of Qt 5.15 does, to its answer
// (parsed, or its error and the offset Qt reports), once, front to back,
// a block at a time. It keeps no tree and does not recurse: nesting costs
// a bit a level, up to Qt's limit. What it holds at once is one block, the
// name of the member being read (up to JsonEvents::nameRoom()) and the first
// units of a text asked for.
class JsonReader
{
public:
    enum class Result { Parsed, Malformed, Stopped };

    JsonReader(JsonSource &source, JsonEvents &events);
    ~JsonReader();

    // Stopped: the source failed, or an event stopped the reading.
    Result read();
    JsonError error() const { return m_error; }
    qint64 errorOffset() const { return m_errorOffset; }

private:
    enum class Capture { None, Name, Text };

    bool parse();
    bool parseMember();
    bool parseValue(bool &opened);
    bool parseString(Capture capture);
    bool parseEscape(Capture capture);
    bool parseUtf8(Capture capture);
    bool parseNumber();
    bool parseLiteral(const char *rest);
    bool open(bool object, bool reported);
    bool close();

    bool eatSpace();
    bool eatMoreSpace();
    int nextToken();
    int peek();
    bool need(int bytes);
    bool refill();
    qint64 offset() const { return m_base + (m_p - m_buffer); }
    bool fail(JsonError error) { return failAt(error, offset()); }
    bool failAt(JsonError error, qint64 offset);
    bool stop();

    bool toUtf16();
    bool nameFits(qint64 bytes);
    void keepText(char16_t unit);
    bool keep(const char *bytes, int size, Capture capture);
    bool keepUnits(const char16_t *units, int count, Capture capture);
    bool keepUnit(char16_t unit, Capture capture) { return keepUnits(&unit, 1, capture); }

    JsonSource &m_source;
    JsonEvents &m_events;

    // A few bytes of lookahead kept from the last block, then a block.
    static constexpr int Lookahead = 8;
    // Small files are read into m_small, in place; others into a block.
    static constexpr int SmallBytes = 4096;
    char m_small[Lookahead + SmallBytes];
    std::unique_ptr<char[]> m_block;
    char *m_buffer = nullptr;
    int m_capacity = 0;
    const char *m_p = nullptr;
    const char *m_end = nullptr;
    qint64 m_base = 0;
    bool m_atEnd = false;
    bool m_sourceFailed = false;
    bool m_stopped = false;

    // The open containers, true for an object, from depth 1; those up to
    // m_reportDepth are reported.
    std::bitset<MaxJsonNesting + 1> m_objects;
    int m_depth = 0;
    bool m_inObject = false;
    int m_reportDepth = 0;

    // The string being read: whether it had an escape (Qt 5 then holds it
    // in UTF-16), the name, the text asked for.
    bool m_utf16 = false;
    std::string m_name8;
    std::u16string m_name16;
    qint64 m_nameRoom = 0;
    char16_t m_text[JsonEvents::KeptUnits + 1];
    int m_textCount = 0;
    qint64 m_textUnits = 0;
    bool m_rawByteOrderMark = false;

    JsonError m_error = JsonError::None;
    qint64 m_errorOffset = 0;
};

} // namespace VellPublicPrivate

#endif // JSONREADER_P_H
