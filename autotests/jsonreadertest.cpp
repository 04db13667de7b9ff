// JsonReader, the JSON descriptor reader, beside QJsonDocument::fromJson of
// Qt 5.15, whose rules it writes down. Every row holds Qt 5's own answer: an
// error and its offset, the member QJsonObject::value() finds, a DB type. A
// Qt 5 build asks Qt too; a Qt 6 build, whose parser differs, has the rows.
// Each document is read in blocks of several sizes, so that every rule also
// meets the end of a block.

#include "jsonbounds_p.h"
#include "jsondescriptor_p.h"
#include "jsonkeptmember_p.h"
#include "jsonnames_p.h"
#include "jsonreader_p.h"
#include "plainreading.h"
#include "testrandom.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstring>

namespace
{

using namespace VellPublicPrivate;

// Used in plain if statements rather than #if, so the Qt 5 branches are compiled in a Qt 6 build
// as well and have to stay valid there, though they do not run.
constexpr bool QtIsReference = QT_VERSION < QT_VERSION_CHECK(6, 0, 0);

// The bytes of a document, in blocks of at most @p block bytes.
class Bytes : public JsonSource
{
public:
    // Holds on to the caller's array without copying it, so the array must outlive the source. The
    // tests pass a named local; a temporary would be gone before the first read().
    Bytes(const QByteArray &bytes, int block)
        : m_bytes(bytes)
        , m_block(block)
    {
    }
    // Hands out the next bytes and moves m_at past them. A document of 5 bytes in blocks of 2
    // comes as 2, 2, 1 and then 0, and the 0 is how the end shows.
    int read(char *buffer, int capacity) override
    {
        // The smallest of three limits: the room in the buffer, the block size, and what is left.
        // The last one falls to 0 at the end and keeps memcpy inside the document.
        const int count = qMin(qMin(capacity, m_block), m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.constData() + m_at, size_t(count));
        m_at += count;
        return count;
    }
    // The true size of the whole document, not of a block, and the same before and after reads.
    qint64 sizeHint() const override { return m_bytes.size(); }

private:
    const QByteArray &m_bytes;
    // Has to be at least 1. With 0, read() would return 0 at once, which looks the same as an
    // empty document.
    const int m_block;
    int m_at = 0;
};

// Reports nothing.
class Silent : public JsonEvents
{
public:
    bool value(int, Kind) override { return false; }
    bool member(int, const JsonName &) override { return true; }
    void text(const char16_t *, int, qint64) override { }
    bool objectEnds(int) override { return true; }
    // The full bound each time. Keeping inherits it and takes nothing off for the names it already
    // holds, so the sum over many names is left to heldBounds(), which goes through
    // dbTypeByJson().
    qint64 nameRoom() const override { return MaxJsonHeldBytes; }
    void nameTooLong() override { }
};

// Reports the top-level object and the objects among its members' values,
// keeping every string's text, and holds the top-level names.
class Keeping : public Silent
{
public:
    // Depth 0 is the top-level value and depth 1 a value directly inside it. In
    // {"data":{"subject":"VASS"}} the outer object has depth 0, the inner one depth 1, and the
    // string is wanted for its kind although it lies deeper.
    bool value(int depth, Kind kind) override { return depth < 2 || kind == Kind::String; }
    bool member(int depth, const JsonName &name) override
    {
        // Names inside the top-level object come with depth 1; those of nested objects come deeper
        // and are left out. So a name's index in names is the member's position in the top-level
        // object, which keptMember() relies on.
        if (depth == 1)
            names.add(name);
        return true;
    }

    // Grows over a whole document and is not cleared here, so one Keeping serves one reading.
    JsonNames names;
};

// A size of 1 puts a block's end after every byte, so escapes, UTF-8 sequences, literals and
// numbers are cut at each place they can be. 64 KiB takes a grammar() document in one piece, while
// the million characters in subject() still need 16 blocks.
const int BlockSizes[] = {1, 2, 3, 5, 8, 64 * 1024};

// An object of @p count members named "data", each valued by its index.
QByteArray dataTimes(int count)
{
    // dataTimes(3) gives {"data":0,"data":1,"data":2}. As the value is the index, the value found
    // under "data" tells which of the equal members was kept.
    QByteArray object = "{";
    // The comma goes before each member but the first, so a count of 0 would still give a
    // well-formed {}.
    for (int i = 0; i < count; ++i)
        object += (i ? ",\"data\":" : "\"data\":") + QByteArray::number(i);
    return object + '}';
}

// The exact value of 2^1024 - 2^970, which rounds to infinity, and of
// 2^-1075, which rounds to zero (both half way to the next double, which
// ties to even).
const QByteArray HalfToInfinity
    = "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587"
      "207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711"
      "531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093"
      "042880177904174497792";
// 2^-1075 is 5^1075 / 10^1075, so these are the 752 digits of 5^1075. The first one stands for
// 10^-324, hence the exponent the rows pass to scientific(). Dropping any digit but a trailing
// zero would move the number off the half way point.
const QByteArray HalfToZero
    = "247032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817"
      "996189898282347722858865463328355177969898199387398005390939063150356595155702263922908583924491"
      "051844359318028499365361525003193704576782492193656236698636584807570015857692699037063119282795"
      "585513329278343384093519780155312465972635795746227664652728272200563740064854999770965994704540"
      "208281662262378573934507363390079677619305775067401763246736009689513405355374585166611342237666"
      "786041621596804619144672918403005300575308490487653917113865916462395249126236538818796362393732"
      "804238910186723484976682350898633885879256283027559956575244555072551893136908362547791869486679"
      "94968324049705821028513185451396213837722826145437693412532098591327667236328125";

// @p digits as d.ddd with the exponent @p exponent, the last digit moved by @p last.
QByteArray scientific(QByteArray digits, int exponent, int last = 0)
{
    // Changes this function's own copy, so the constants stay as they are. There is no carry: the
    // moved digit must remain between 0 and 9. The rows turn the final 2 of HalfToInfinity into 1
    // and the final 5 of HalfToZero into 6.
    digits[digits.size() - 1] = char(digits.at(digits.size() - 1) + last);
    // The digits "25" with exponent 3 and last 1 become [2.6e3]. The number stands in an array
    // because a bare number is refused at the top level.
    return '[' + digits.left(1) + '.' + digits.mid(1) + 'e' + QByteArray::number(exponent) + ']';
}

// Descriptors of the kind the issue found: more than 16 members, "data"
// repeated, names that are escaped lone surrogates or UTF-8 beyond them.
QByteArray surrogateDescriptor(Random &random)
{
    // The doubled backslash leaves a JSON escape of six characters in the document, which the
    // reader must decode. The other three are raw UTF-8 for U+FFFF, U+FFFD and U+E000, which sit
    // above the surrogates when compared by UTF-16 units.
    static const char *const names[] = {"data", "\\ud800", "\\udc00", "\xef\xbf\xbf", "\xef\xbf\xbd", "\xee\x80\x80"};
    // SurrogateAnswers holds four different types for these four subjects, so a type tells which
    // subject the kept "data" carried.
    static const char *const subjects[] = {"HUXS", "DRUS", "VASS", "KEV"};
    // From 17 to 20 members. With 16 or fewer the last "data" would stay whatever the order of the
    // other names, as the keptMember() rows show, and the ranking of surrogates would go untested.
    const int count = 17 + random.below(4);
    QByteArray object = "{";
    for (int i = 0; i < count; ++i) {
        // The draws are, in order, the count, then for each member its name and, for "data", its
        // subject. SurrogateAnswers belongs to exactly this sequence: adding, dropping or
        // reordering a draw changes the descriptors and makes the recorded answers useless.
        const int name = random.below(8);
        object += i ? ",\"" : "\"";
        // Three draws out of eight give "data", so that the name is repeated often enough for the
        // choice among equal names to matter.
        if (name < 3) {
            object += "data\":{\"subject\":\"" + QByteArray(subjects[random.below(4)]) + "\"}";
        } else {
            // Draws 3 to 7 become the indexes 1 to 5, the names other than "data".
            object += names[name - 2];
            object += "\":" + QByteArray::number(i);
        }
    }
    return object + '}';
}

// Qt 5's answers for the 200 descriptors of surrogateDescriptor() from the
// seed 1.
// clang-format off
const int SurrogateAnswers[200] = {
    4, 4, 14, 4, 4, 14, 14, 4, 4, 23, 14, 4, 4, 17, 17, 17, 17, 4, 14, 17,
    17, 23, 17, 17, 23, 17, 14, 23, 4, 17, 4, 17, 4, 23, 17, 17, 14, 17, 23, 14,
    14, 23, 23, 23, 17, 23, 14, 4, 4, 14, 17, 14, 23, 14, 4, 4, 17, 4, 4, 23,
    17, 23, 14, 14, 14, 17, 17, 17, 14, 23, 17, 23, 17, 23, 14, 17, 14, 14, 23, 14,
    17, 4, 17, 4, 14, 4, 17, 17, 4, 17, 14, 23, 14, 14, 23, 14, 17, 17, 17, 23,
    23, 4, 4, 14, 23, 23, 14, 4, 14, 17, 23, 4, 14, 17, 23, 17, 23, 17, 4, 14,
    4, 4, 14, 17, 17, 4, 14, 4, 14, 23, 14, 17, 17, 4, 23, 17, 14, 17, 23, 4,
    4, 23, 4, 14, 23, 14, 14, 17, 14, 14, 17, 14, 4, 4, 23, 23, 4, 17, 14, 17,
    17, 23, 4, 4, 23, 14, 4, 14, 4, 14, 14, 23, 23, 17, 23, 4, 14, 23, 4, 14,
    23, 23, 4, 4, 4, 17, 23, 23, 23, 17, 4, 14, 14, 23, 17, 17, 23, 17, 17, 14,
};
// clang-format on

} // namespace

// Tests three levels. grammar() runs JsonReader alone, keptMember() adds qt5KeptMember() on the
// names it reported, and the other tests go through dbTypeByJson() to a DB type and a reason.
// QTest runs a test once for each row of the slot with the same name and _data; surrogateNames()
// has no such slot and loops by itself.
class JsonReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grammar_data();
    void grammar();
    void keptMember_data();
    void keptMember();
    void surrogateNames();
    void subject_data();
    void subject();
    void heldBounds_data();
    void heldBounds();
};

// The rows mostly come in pairs on either side of a rule. A byte-order mark of 3 bytes alone is
// not skipped, but with one more byte it is; 1,024 open brackets are accepted and the 1,025th is
// refused; 1e-400 is an error because a number that is not zero rounds to zero, while 0e-400 is
// fine.
void JsonReaderTest::grammar_data()
{
    QTest::addColumn<QByteArray>("json");
    // An int, so that the same column can be compared with JsonError and with
    // QJsonParseError::ParseError. This needs the two enumerations to agree in their numbers, with
    // 0 for no error.
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("offset");

    const struct
    {
        const char *name;
        // The rows with a literal give its length, since a document may hold a NUL at which
        // QByteArray would otherwise stop: "{}\x00" is 3 bytes. The length must be changed
        // together with the literal, as one too small silently cuts the document.
        QByteArray json;
        JsonError error;
        // Where the parser stood when it gave up, which follows no single rule. In {,} it is 2,
        // just past the comma; in {} x it is 3, at the x; in [1e400] it is 6, just past the
        // number; and for ["ab, a document of 4 bytes, it is 5, one beyond the end. Rows without
        // an error have 0.
        qint64 offset;
    } rows[] = {
        {"empty", QByteArray("", 0), JsonError::IllegalValue, 0},
        {"only white space", QByteArray("  \x09\x0a", 4), JsonError::IllegalValue, 4},
        {"a number at the top", QByteArray("1", 1), JsonError::IllegalValue, 1},
        {"a string at the top", QByteArray("\"a\"", 3), JsonError::IllegalValue, 1},
        {"byte-order mark, then an object", QByteArray("\xef\xbb\xbf{}", 5), JsonError::None, 0},
        {"byte-order mark alone", QByteArray("\xef\xbb\xbf", 3), JsonError::IllegalValue, 1},
        {"byte-order mark and one byte", QByteArray("\xef\xbb\xbf{", 4), JsonError::UnterminatedObject, 4},
        {"two byte-order marks", QByteArray("\xef\xbb\xbf\xef\xbb\xbf{}", 8), JsonError::IllegalValue, 4},
        {"byte-order mark after white space", QByteArray(" \xef\xbb\xbf{}", 6), JsonError::IllegalValue, 2},
        {"garbage after the document", QByteArray("{} x", 4), JsonError::GarbageAtEnd, 3},
        {"white space after the document", QByteArray("{} \x0a\x09\x0d ", 7), JsonError::None, 0},
        {"NUL after the document", QByteArray("{}\x00", 3), JsonError::GarbageAtEnd, 2},
        {"a second document", QByteArray("{}{}", 4), JsonError::GarbageAtEnd, 2},
        {"form feed is no white space", QByteArray("{\x0c}", 3), JsonError::UnterminatedObject, 2},
        {"vertical tab is no white space", QByteArray("[\x0b]", 3), JsonError::IllegalNumber, 1},
        {"NUL is no white space", QByteArray("[\x00]", 3), JsonError::IllegalNumber, 1},
        {"empty object", QByteArray("{ }", 3), JsonError::None, 0},
        {"unterminated object", QByteArray("{", 1), JsonError::UnterminatedObject, 1},
        {"comma before the end of an object", QByteArray("{\"a\":1,}", 8), JsonError::MissingObject, 8},
        {"comma first in an object", QByteArray("{,}", 3), JsonError::UnterminatedObject, 2},
        {"name without a colon", QByteArray("{\"a\"}", 5), JsonError::MissingNameSeparator, 5},
        {"name and colon at the end", QByteArray("{\"a\":", 5), JsonError::UnterminatedObject, 5},
        {"colon before the end of the object", QByteArray("{\"a\":}", 6), JsonError::MissingObject, 6},
        {"colon before a comma", QByteArray("{\"a\":,}", 7), JsonError::IllegalValue, 6},
        {"two colons", QByteArray("{\"a\"::1}", 8), JsonError::IllegalNumber, 5},
        {"no comma between members", QByteArray("{\"a\":1 \"b\":2}", 13), JsonError::UnterminatedObject, 8},
        {"a number as a name", QByteArray("{1:2}", 5), JsonError::UnterminatedObject, 2},
        {"a number after a comma", QByteArray("{\"a\":1, 5}", 10), JsonError::UnterminatedObject, 9},
        {"object cut after a value", QByteArray("{\"a\":1", 6), JsonError::TerminationByNumber, 6},
        {"object cut after a value and a space", QByteArray("{\"a\":\"b\" ", 9), JsonError::UnterminatedObject, 9},
        {"empty array", QByteArray("[ ]", 3), JsonError::None, 0},
        {"unterminated array", QByteArray("[", 1), JsonError::UnterminatedArray, 1},
        {"array cut after white space", QByteArray("[ ", 2), JsonError::UnterminatedArray, 2},
        {"comma before the end of an array", QByteArray("[1,]", 4), JsonError::MissingObject, 4},
        {"comma first in an array", QByteArray("[,1]", 4), JsonError::IllegalValue, 2},
        {"two commas", QByteArray("[1,,2]", 6), JsonError::IllegalValue, 4},
        {"no comma between values", QByteArray("[1 2]", 5), JsonError::MissingValueSeparator, 4},
        {"no comma between values at the end", QByteArray("[1 2", 4), JsonError::UnterminatedArray, 4},
        {"array cut after a string", QByteArray("[\"a\" ", 5), JsonError::UnterminatedArray, 5},
        {"brace closing an array", QByteArray("[1}", 3), JsonError::UnterminatedArray, 3},
        {"bracket closing an object", QByteArray("{\"a\":1]", 7), JsonError::UnterminatedObject, 7},
        {"true", QByteArray("[true]", 6), JsonError::None, 0},
        {"false", QByteArray("[false]", 7), JsonError::None, 0},
        {"null", QByteArray("[null]", 6), JsonError::None, 0},
        {"true cut at the end", QByteArray("[true", 5), JsonError::IllegalValue, 2},
        {"null cut at the end", QByteArray("[null", 5), JsonError::IllegalValue, 2},
        {"false cut at the end", QByteArray("[false", 6), JsonError::IllegalValue, 2},
        {"true with one byte after it", QByteArray("[true ", 6), JsonError::UnterminatedArray, 6},
        {"false with one byte after it", QByteArray("[false ", 7), JsonError::UnterminatedArray, 7},
        {"true misspelt at its end", QByteArray("[trux]", 6), JsonError::IllegalValue, 5},
        {"true misspelt at its second letter", QByteArray("[tRue]", 6), JsonError::IllegalValue, 3},
        {"True in capitals", QByteArray("[True]", 6), JsonError::IllegalNumber, 1},
        {"minus alone", QByteArray("[-]", 3), JsonError::IllegalNumber, 2},
        {"minus at the end", QByteArray("[-", 2), JsonError::TerminationByNumber, 2},
        {"leading zero", QByteArray("[01]", 4), JsonError::MissingValueSeparator, 3},
        {"negative leading zero", QByteArray("[-01]", 5), JsonError::MissingValueSeparator, 4},
        {"plus sign", QByteArray("[+1]", 4), JsonError::IllegalNumber, 1},
        {"hexadecimal", QByteArray("[0x10]", 6), JsonError::MissingValueSeparator, 3},
        {"trailing point", QByteArray("[1.]", 4), JsonError::None, 0},
        {"leading point", QByteArray("[.5]", 4), JsonError::None, 0},
        {"negative leading point", QByteArray("[-.5]", 5), JsonError::None, 0},
        {"point alone", QByteArray("[.]", 3), JsonError::IllegalNumber, 2},
        {"minus and point", QByteArray("[-.]", 4), JsonError::IllegalNumber, 3},
        {"exponent without digits", QByteArray("[1e]", 4), JsonError::IllegalNumber, 3},
        {"exponent sign without digits", QByteArray("[1e+]", 5), JsonError::IllegalNumber, 4},
        {"exponent", QByteArray("[1E-5]", 6), JsonError::None, 0},
        {"exponent after a point alone", QByteArray("[.e5]", 5), JsonError::IllegalNumber, 4},
        {"exponent after a point and a zero", QByteArray("[.0e5]", 6), JsonError::None, 0},
        {"exponent after a trailing point", QByteArray("[0.e5]", 6), JsonError::None, 0},
        {"exponent alone", QByteArray("[e5]", 4), JsonError::IllegalNumber, 3},
        {"number cut at the end", QByteArray("[1.5", 4), JsonError::TerminationByNumber, 4},
        {"integer beyond 64 bits", QByteArray("[123456789012345678901234567890]", 32), JsonError::None, 0},
        {"1e400", QByteArray("[1e400]", 7), JsonError::IllegalNumber, 6},
        {"-1e400", QByteArray("[-1e400]", 8), JsonError::IllegalNumber, 7},
        {"1e-400", QByteArray("[1e-400]", 8), JsonError::IllegalNumber, 7},
        {"0e-400", QByteArray("[0e-400]", 8), JsonError::None, 0},
        {"zero with a huge exponent", QByteArray("[0.0e999999999999]", 18), JsonError::None, 0},
        {"the largest double", QByteArray("[1.7976931348623157e308]", 24), JsonError::None, 0},
        {"the least subnormal", QByteArray("[4.9406564584124654e-324]", 25), JsonError::None, 0},
        {"exponent beyond double-conversion's cap", QByteArray("[1e99999999999999999999]", 24),
            JsonError::IllegalNumber, 23},
        {"zero with an exponent beyond the cap", QByteArray("[0e99999999999999999999]", 24), JsonError::None, 0},
        {"negative exponent beyond the cap", QByteArray("[1e-99999999999999999999]", 25), JsonError::IllegalNumber, 24},
        {"exponent with leading zeros", QByteArray("[1e0000000000000000000000000000000000000000005]", 47),
            JsonError::None, 0},
        {"control characters in a string", QByteArray("[\"\x01\x1f\x09\x0a\"]", 8), JsonError::None, 0},
        {"NUL in a string",
            QByteArray("[\"a\x00"
                       "b\"]",
                7),
            JsonError::None, 0},
        {"string cut at the end", QByteArray("[\"ab", 4), JsonError::UnterminatedString, 5},
        {"closing quote at the end", QByteArray("[\"ab\"", 5), JsonError::UnterminatedString, 5},
        {"escapes", QByteArray("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", 20), JsonError::None, 0},
        {"unknown escape", QByteArray("[\"\\q\"]", 6), JsonError::None, 0},
        {"unicode escape", QByteArray("[\"\\u00e9\"]", 10), JsonError::None, 0},
        {"unicode escape with two digits", QByteArray("[\"\\u00\"]", 8), JsonError::IllegalEscapeSequence, 6},
        {"unicode escape cut at the end", QByteArray("[\"\\u0", 5), JsonError::IllegalEscapeSequence, 4},
        {"unicode escape with a bad digit", QByteArray("[\"\\u00G0\"]", 10), JsonError::IllegalEscapeSequence, 6},
        {"lone surrogate escape", QByteArray("[\"\\uD800\"]", 10), JsonError::None, 0},
        {"backslash at the end", QByteArray("[\"\\", 3), JsonError::UnterminatedString, 3},
        {"backslash at the end after a character", QByteArray("[\"a\\", 4), JsonError::UnterminatedString, 4},
        {"backslash at the end after an escape", QByteArray("[\"\\n\\", 5), JsonError::IllegalEscapeSequence, 5},
        {"escaped byte above ASCII", QByteArray("[\"\\\xff\"]", 6), JsonError::None, 0},
        {"escaped lead byte, then its continuation", QByteArray("[\"\\\xc3\xa9\"]", 7), JsonError::IllegalUTF8String,
            4},
        {"escaped NUL byte", QByteArray("[\"\\\x00\"]", 6), JsonError::None, 0},
        {"two-byte UTF-8", QByteArray("[\"\xc3\xa9\"]", 6), JsonError::None, 0},
        {"overlong two-byte NUL", QByteArray("[\"\xc0\x80\"]", 6), JsonError::IllegalUTF8String, 2},
        {"overlong C1", QByteArray("[\"\xc1\xbf\"]", 6), JsonError::IllegalUTF8String, 2},
        {"overlong three bytes", QByteArray("[\"\xe0\x80\x80\"]", 7), JsonError::IllegalUTF8String, 2},
        {"U+0800", QByteArray("[\"\xe0\xa0\x80\"]", 7), JsonError::None, 0},
        {"UTF-8 surrogate", QByteArray("[\"\xed\xa0\x80\"]", 7), JsonError::IllegalUTF8String, 2},
        {"U+D7FF", QByteArray("[\"\xed\x9f\xbf\"]", 7), JsonError::None, 0},
        {"noncharacter U+FFFF", QByteArray("[\"\xef\xbf\xbf\"]", 7), JsonError::None, 0},
        {"U+10000", QByteArray("[\"\xf0\x90\x80\x80\"]", 8), JsonError::None, 0},
        {"overlong four bytes", QByteArray("[\"\xf0\x8f\xbf\xbf\"]", 8), JsonError::IllegalUTF8String, 2},
        {"U+10FFFF", QByteArray("[\"\xf4\x8f\xbf\xbf\"]", 8), JsonError::None, 0},
        {"above U+10FFFF", QByteArray("[\"\xf4\x90\x80\x80\"]", 8), JsonError::IllegalUTF8String, 2},
        {"lead byte F5", QByteArray("[\"\xf5\x80\x80\x80\"]", 8), JsonError::IllegalUTF8String, 2},
        {"lone continuation byte", QByteArray("[\"\x80\"]", 5), JsonError::IllegalUTF8String, 2},
        {"lead byte before the quote", QByteArray("[\"\xc3\"]", 5), JsonError::IllegalUTF8String, 2},
        {"sequence cut at the end", QByteArray("[\"\xe2\x82", 4), JsonError::IllegalUTF8String, 2},
        {"sequence cut by the quote", QByteArray("[\"\xe2\x82\"]", 6), JsonError::IllegalUTF8String, 2},
        {"invalid byte after a character", QByteArray("[\"a\xff\"]", 6), JsonError::IllegalUTF8String, 3},
        {"invalid UTF-8 before an escape", QByteArray("[\"\xff\\n\"]", 7), JsonError::IllegalUTF8String, 2},
        {"invalid UTF-8 after an escape", QByteArray("[\"\\n\xff\"]", 7), JsonError::IllegalUTF8String, 4},
        {"byte-order mark in a string", QByteArray("[\"\xef\xbb\xbf\"]", 7), JsonError::None, 0},
        {"names with escapes", QByteArray("{\"a\\u0000b\":1,\"\\ud800\":2,\"\\\xff\":3}", 32), JsonError::None, 0},
        {"ten to the 308", "[1" + QByteArray(308, '0') + ']', JsonError::None, 0},
        {"ten to the 309", "[1" + QByteArray(309, '0') + ']', JsonError::IllegalNumber, 311},
        {"just below half way to 2^1024", scientific(HalfToInfinity, 308, -1), JsonError::None, 0},
        {"half way to 2^1024, which rounds to infinity", scientific(HalfToInfinity, 308), JsonError::IllegalNumber,
            315},
        {"half way to the least subnormal, which rounds to zero", scientific(HalfToZero, -324),
            JsonError::IllegalNumber, 759},
        {"just above half way to the least subnormal", scientific(HalfToZero, -324, 1), JsonError::None, 0},
        {"half way, with zeros beyond 800 digits", scientific(HalfToZero + QByteArray(100, '0'), -324),
            JsonError::IllegalNumber, 859},
        {"half way, with a digit beyond 800 digits", scientific(HalfToZero + QByteArray(100, '0') + '1', -324),
            JsonError::None, 0},
        {"half way, as a fraction with leading zeros", "[0." + QByteArray(323, '0') + HalfToZero + ']',
            JsonError::IllegalNumber, 1078},
        {"1,024 arrays", QByteArray(1024, '[') + QByteArray(1024, ']'), JsonError::None, 0},
        {"1,025 arrays", QByteArray(1025, '[') + QByteArray(1025, ']'), JsonError::DeepNesting, 1025},
        {"1,024 arrays cut", QByteArray(1024, '['), JsonError::UnterminatedArray, 1024},
        {"1,024 objects and arrays", QByteArray("{\"a\":[").repeated(512) + QByteArray("]}").repeated(512),
            JsonError::None, 0},
        {"1,025 objects and arrays",
            QByteArray("{\"a\":[").repeated(512) + "{\"b\":1}" + QByteArray("]}").repeated(512), JsonError::DeepNesting,
            3073},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.json << int(row.error) << row.offset;
}

// Parsed, or Qt 5's error at Qt 5's offset, in blocks of any size, whether
// the reader keeps names and texts or not.
void JsonReaderTest::grammar()
{
    QFETCH(QByteArray, json);
    QFETCH(int, error);
    QFETCH(qint64, offset);
    // Qt is asked before the reader, so a mistake in a row shows up as a difference from Qt and is
    // not blamed on the reader.
    if (QtIsReference) {
        QJsonParseError qt;
        // The document returned is of no interest, only the error and offset written to qt.
        QJsonDocument::fromJson(json, &qt);
        QCOMPARE(int(qt.error), error);
        QCOMPARE(qint64(qt.offset), offset);
    }
    for (const int block : BlockSizes) {
        // New for each block size, because Keeping collects names and would otherwise carry those
        // of the previous reading along.
        Silent silent;
        Keeping keeping;
        // Six block sizes and two listeners make 12 readings of each row. Both must end alike:
        // what a listener asks to be told may not change which documents are well-formed. The
        // casts give the list one element type.
        for (JsonEvents *events : {static_cast<JsonEvents *>(&silent), static_cast<JsonEvents *>(&keeping)}) {
            // Made anew for each reading, since a source that has been read stays at its end.
            Bytes source(json, block);
            JsonReader reader(source, *events);
            const JsonReader::Result result = reader.read();
            // Too deep nesting counts as Malformed here, like a grammar error; the kind is told
            // apart by error() below.
            QCOMPARE(result, error == 0 ? JsonReader::Result::Parsed : JsonReader::Result::Malformed);
            if (error != 0) {
                QCOMPARE(int(reader.error()), error);
                // Counted from the start of the document whatever the block size, so an offset
                // counted within a block would already fail with blocks of 1 byte. After a
                // successful reading neither error nor offset is looked at.
                QCOMPARE(reader.errorOffset(), offset);
            }
        }
    }
}

// Up to 16 members, the last of several equal names stays: dataTimes(16) keeps 15. From 17 on,
// equal names may change places in the sort, and dataTimes(17) keeps 1. In the row "the insertion
// sort takes 16, not 17" the "data" members are 0, 3 and 6, and 0 is kept where an
// order-preserving sort would leave 6. The longest rows drive the sort past its depth limit into
// heaps.
void JsonReaderTest::keptMember_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("kept");

    const struct
    {
        const char *name;
        QByteArray json;
        // Both the value and the position of the kept member, which are equal because the members
        // are numbered from 0 in document order. A new row must keep to that numbering. It is -1
        // where no name is exactly "data": "Data", "dat" and "datas" do not count.
        int kept;
    } rows[] = {
        {"data once", QByteArray("{\"a\":0,\"data\":1,\"b\":2}"), 1},
        {"no data", QByteArray("{\"Data\":0,\"dat\":1,\"datas\":2}"), -1},
        {"data twice, the last kept", QByteArray("{\"data\":0,\"data\":1}"), 1},
        {"an escape spells data", QByteArray("{\"data\":0,\"d\\u0061ta\":1}"), 1},
        {"16 data, the last kept", dataTimes(16), 15},
        {"17 data, another kept", dataTimes(17), 1},
        {"20 data, another kept", dataTimes(20), 1},
        {"100 data, another kept", dataTimes(100), 26},
        {"the last of a run of equal names stays",
            QByteArray("{\"dat\":0,\"a\":1,\"a\":2,\"e\":3,\"dat\":4,\"e\":5,\"a\":6,\"e\":7,\"a\":8,\"dat\":9,\"e\":"
                       "10,\"e\":11,\"a\":12,\"data\":13,\"e\":14,\"data\":15}",
                115),
            15},
        {"the insertion sort takes 16, not 15",
            QByteArray(
                "{\"\\\xc3\":0,\"\x00\":1,\"\x00\":2,\"data\":3,\"\x00\":4,\"data\":5,\"data\":6,\"\x00\":7,\"data\":8,"
                "\"\x00\":9,\"data\":10,\"\x00\":11,\"\x00\":12,\"\\\xc3\":13,\"\\\xc3\":14,\"\x00\":15}",
                121),
            10},
        {"a lone surrogate counts as U+FFFD beside UTF-8, two UTF-16 names by units",
            QByteArray("{\"\xef\xbf\xbd\":0,\"\x00\":1,\"e\":2,\"\xef\xbf\xbf\":3,\"datb\":4,\"data\x00y\":5,\"datb\":"
                       "6,\"data\x00y\":7,\"\xef\xbf\xbf\":8,\"datb\":9,\"data\":10,\"e\":11,\"e\":12,\"d\\u0061ta\":"
                       "13,\"d\\u0061ta\":14,\"\\ufffd\":15,\"\\ud800\":16}",
                164),
            13},
        {"the insertion sort takes 16, not 17",
            QByteArray("{\"data\":0,\"e\":1,\"e\":2,\"data\":3,\"a\":4,\"\\uffff\":5,\"data\":6,\"e\":7,\"e\":8,\"a\":"
                       "9,\"a\":10,\"a\":11,\"a\":12,\"e\":13,\"e\":14,\"e\":15,\"e\":16}",
                124),
            0},
        {"two UTF-8 names compare up to a NUL they share",
            QByteArray("{\"\xc3\xa9\":0,\"data\x00x\":1,\"data\x00y\":2,\"\xef\xbf\xbd\":3,\"d\\u0061ta\":4,"
                       "\"\xc3\xa9\":5,\"dat\":6,\"data\":7,\"d\x00"
                       "a\":8,\"\\udc00\":9,\"\\uffff\":10,\"data\x00y\":11,\"\\ud800\":12,\"a\":13,\"\\ufffd\":14,"
                       "\"\\uffff\":15,\"\xf0\x9f\x98\x80\":16}",
                172),
            7},
        {"sorted by heaps past the depth limit",
            QByteArray("{\"z00057\":0,\"a00001\":1,\"z00047\":2,\"a00003\":3,\"z00053\":4,\"a00005\":5,\"z00045\":6,"
                       "\"a00007\":7,\"z00060\":8,\"a00009\":9,\"z00043\":10,\"a00011\":11,\"z00051\":12,\"a00013\":13,"
                       "\"z00041\":14,\"a00015\":15,\"z00055\":16,\"a00017\":17,\"data\":18,\"a00019\":19,\"z00058\":"
                       "20,\"z00056\":21,\"z00054\":22,\"z00052\":23,\"z00050\":24,\"z00048\":25,\"z00046\":26,"
                       "\"z00044\":27,\"z00042\":28,\"z00049\":29,\"a00000\":30,\"a00002\":31,\"a00004\":32,\"a00006\":"
                       "33,\"a00008\":34,\"a00010\":35,\"a00012\":36,\"a00014\":37,\"a00016\":38,\"a00018\":39,"
                       "\"z00040\":40,\"z00037\":41,\"z00038\":42,\"z00035\":43,\"z00036\":44,\"z00033\":45,\"z00034\":"
                       "46,\"z00031\":47,\"z00032\":48,\"z00029\":49,\"z00030\":50,\"z00027\":51,\"z00028\":52,"
                       "\"z00025\":53,\"z00026\":54,\"data\":55,\"z00024\":56,\"data\":57,\"data\":58,\"z00039\":59}",
                703),
            57},
        {"sorted by heaps, another depth",
            QByteArray("{\"z00093\":0,\"a00001\":1,\"z00071\":2,\"a00003\":3,\"z00085\":4,\"a00005\":5,\"z00069\":6,"
                       "\"a00007\":7,\"z00100\":8,\"a00009\":9,\"z00067\":10,\"a00011\":11,\"z00083\":12,\"a00013\":13,"
                       "\"z00065\":14,\"a00015\":15,\"z00091\":16,\"a00017\":17,\"z00063\":18,\"a00019\":19,\"z00081\":"
                       "20,\"a00021\":21,\"a00024\":22,\"a00023\":23,\"z00098\":24,\"z00096\":25,\"z00094\":26,"
                       "\"z00092\":27,\"z00090\":28,\"z00088\":29,\"z00086\":30,\"z00084\":31,\"z00082\":32,\"z00080\":"
                       "33,\"z00078\":34,\"z00076\":35,\"z00074\":36,\"z00072\":37,\"z00070\":38,\"z00068\":39,"
                       "\"z00066\":40,\"z00064\":41,\"z00095\":42,\"z00079\":43,\"z00089\":44,\"z00077\":45,\"z00097\":"
                       "46,\"z00075\":47,\"z00087\":48,\"z00073\":49,\"a00000\":50,\"a00002\":51,\"a00004\":52,"
                       "\"a00006\":53,\"a00008\":54,\"a00010\":55,\"a00012\":56,\"a00014\":57,\"a00016\":58,\"a00018\":"
                       "59,\"a00020\":60,\"a00022\":61,\"z00062\":62,\"z00059\":63,\"z00060\":64,\"z00057\":65,"
                       "\"z00058\":66,\"z00055\":67,\"z00056\":68,\"z00053\":69,\"z00054\":70,\"z00051\":71,\"z00052\":"
                       "72,\"z00049\":73,\"z00050\":74,\"data\":75,\"z00048\":76,\"data\":77,\"data\":78,\"data\":79,"
                       "\"data\":80,\"data\":81,\"data\":82,\"a00039\":83,\"data\":84,\"a00037\":85,\"a00038\":86,"
                       "\"a00035\":87,\"a00036\":88,\"a00033\":89,\"a00034\":90,\"a00031\":91,\"a00032\":92,\"a00029\":"
                       "93,\"a00030\":94,\"a00027\":95,\"a00028\":96,\"a00025\":97,\"a00026\":98,\"z00061\":99}",
                1175),
            82},

    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.json << row.kept;
}

// The member of a repeated name that Qt 5 keeps, found from the names alone.
void JsonReaderTest::keptMember()
{
    QFETCH(QByteArray, json);
    QFETCH(int, kept);
    // toInt(-1) gives -1 for a member that is not there, the same answer as qt5KeptMember() gives,
    // so one column serves both.
    if (QtIsReference)
        QCOMPARE(QJsonDocument::fromJson(json).object().value(QLatin1String("data")).toInt(-1), kept);
    Keeping events;
    // One small block size is enough here, as grammar() already varies the blocks; 7 bytes still
    // cut many of the names in two.
    Bytes source(json, 7);
    JsonReader reader(source, events);
    // Must come before the names are used: the choice depends on the full set of names, and a
    // later name can change which earlier member stays.
    QCOMPARE(reader.read(), JsonReader::Result::Parsed);
    // Searches the whole range of top-level names and returns an index. It can be compared with
    // the value Qt reads because each document gives its members their index as value.
    QCOMPARE(qt5KeptMember(events.names, 0, events.names.count(), QLatin1String("data")), kept);
}

// The 197-byte descriptor and 200 more of its kind, which a copy of
// Qt 5's order that ranked a lone surrogate above the BMP answered wrongly.
void JsonReaderTest::surrogateNames()
{
    // The two "data" members, 6 and 12 of 17, carry different subjects, so the DB type shows which
    // was kept. The names around them matter only for how they rank in the sort.
    const QByteArray found = "{\"\xef\xbf\xbf\":0,\"\\ud800\":1,\"\xee\x80\x80\":2,\"\xef\xbf\xbf\":3,\"\\ud800\":4,"
                             "\"\\udc00\":5,\"data\":{\"subject\":\"HUXS\"},\"\xee\x80\x80\":7,\"\\ud800\":8,"
                             "\"\\ud800\":9,\"\\udc00\":10,\"\xef\xbf\xbf\":11,\"data\":{\"subject\":\"DRUS\"},"
                             "\"\xef\xbf\xbf\":13,\"\xef\xbf\xbf\":14,\"\xee\x80\x80\":15,\"\xef\xbf\xbd\":16}";
    // Guards the literal, in which a mistyped escape would change the bytes and quietly make this
    // another descriptor.
    QCOMPARE(found.size(), 197);
    Bytes source(found, 64 * 1024);
    // The caller wants the type alone, so no string is given for the reason.
    QCOMPARE(dbTypeByJson(source, nullptr, nullptr), 17);
    if (QtIsReference)
        QCOMPARE(PlainReading::jsonDBType(found), 17);

    // Compared as lists, so that a difference shows them.
    Random random(1);
    QList<int> ours;
    QList<int> plain;
    for (int i = 0; i < 200; ++i) {
        const QByteArray json = surrogateDescriptor(random);
        Bytes rows(json, 5);
        ours.append(dbTypeByJson(rows, nullptr, nullptr));
        // The list stays empty in a Qt 6 build, which is why its comparison below has the same
        // condition.
        if (QtIsReference)
            plain.append(PlainReading::jsonDBType(json));
    }
    const QList<int> kept(std::begin(SurrogateAnswers), std::end(SurrogateAnswers));
    // First the recorded answers against Qt, then the reader against the recorded answers: which
    // of the two fails tells whether the table or the reader is wrong.
    if (QtIsReference)
        QCOMPARE(plain, kept);
    QCOMPARE(ours, kept);
}

// The subject is matched without regard to case, and a reason shows it in capitals: "vass" gives
// 14, and a million "x" are reported as 64 "X". The rows on byte-order marks show that one raw
// mark at the very start is dropped, provided the string has no escape.
void JsonReaderTest::subject_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("dbType");
    QTest::addColumn<QString>("reason");

    // For rows that find a type. subject() does not compare it, as it looks at the reason only
    // beside a 0.
    const QString none;
    const QString noSubject = QStringLiteral("no \"subject\" string in \"data\", or an empty one");
    const QString noData = QStringLiteral("no \"data\" object, or an empty one");
    // Puts the bytes between the quotes as they are, so a row can pass JSON escapes, raw UTF-8 or
    // bytes that are neither.
    const auto subject = [](const QByteArray &text) { return "{\"data\":{\"subject\":\"" + text + "\"}}"; };
    // The code comes with its own quotes, because for a long subject the text goes on after the
    // closing quote with the number of characters.
    const auto noRow
        = [](const QString &code) { return QStringLiteral("no table row has the subject code %1").arg(code); };
    const QString x64(64, QLatin1Char('X'));
    QTest::newRow("plain") << subject("vass") << 14 << none;
    QTest::newRow("escapes") << subject("V\\u0041S\\S") << 14 << none;
    QTest::newRow("a byte-order mark before it") << subject("\xef\xbb\xbfVASS") << 14 << none;
    // The first mark is dropped and the second stays as U+FEFF, so the code is no longer VASS.
    QTest::newRow("two byte-order marks before it")
        << subject("\xef\xbb\xbf\xef\xbb\xbfVASS") << 0 << noRow(QStringLiteral("\"\ufeffVASS\""));
    // The literal is split because a C++ hex escape takes in as many hex digits as follow:
    // unsplit, the A of ASS would become part of \xbf.
    QTest::newRow("a byte-order mark after a letter") << subject("V\xef\xbb\xbf"
                                                                 "ASS")
                                                      << 0 << noRow(QStringLiteral("\"V\ufeffASS\""));
    QTest::newRow("an escaped byte-order mark")
        << subject("\\ufeffVASS") << 0 << noRow(QStringLiteral("\"\ufeffVASS\""));
    // The mark is raw here and stands first, yet it stays, because there is an escape later in the
    // string. Compare the row with one mark and no escape, where it goes.
    QTest::newRow("a byte-order mark, then an escape")
        << subject("\xef\xbb\xbfV\\u0041SS") << 0 << noRow(QStringLiteral("\"\ufeffVASS\""));
    // The bytes c5 bf are U+017F, whose capital is S, so the text becomes VASS in capitals.
    QTest::newRow("long s") << subject("va\xc5\xbf\xc5\xbf") << 14 << none;
    // The two units come from taking the byte ff as the signed value -1, or 0xffffffff, and
    // splitting it like a code point above the BMP. (0xffffffff >> 10) + 0xd7c0 leaves 0xd7bf in
    // 16 bits, and 0xdc00 + 0x3ff is 0xdfff.
    QTest::newRow("an escaped byte above ASCII") << subject(
        "VASS\\\xff") << 0 << noRow(QLatin1String("\"VASS") + QChar(0xd7bf) + QChar(0xdfff) + QLatin1Char('"'));
    QTest::newRow("64 characters") << subject(x64.toLatin1()) << 0 << noRow(QLatin1Char('"') + x64 + QLatin1Char('"'));
    // One character over the limit: the first 64 are shown, then the full count. The row before
    // has exactly 64 and is shown whole, without a count.
    QTest::newRow("65 characters") << subject(x64.toLatin1() + 'X') << 0
                                   << noRow(QStringLiteral("\"%1...\" (65 characters)").arg(x64));
    // The dropped mark does not count towards the 64, or this text would be cut and reported as 65
    // characters.
    QTest::newRow("64 characters after a byte-order mark")
        << subject("\xef\xbb\xbf" + x64.toLatin1()) << 0 << noRow(QLatin1Char('"') + x64 + QLatin1Char('"'));
    // The count must be exact even though no more than 64 characters of the text are shown. At
    // 1,000,023 bytes the document is also longer than the largest block.
    QTest::newRow("a million characters")
        << subject(QByteArray(1000000, 'x')) << 0 << noRow(QStringLiteral("\"%1...\" (1000000 characters)").arg(x64));
    QTest::newRow("empty") << subject("") << 0 << noSubject;
    QTest::newRow("a number") << QByteArray("{\"data\":{\"subject\":14}}") << 0 << noSubject;
    QTest::newRow("null") << QByteArray("{\"data\":{\"subject\":null}}") << 0 << noSubject;
    QTest::newRow("an object") << QByteArray("{\"data\":{\"subject\":{\"a\":\"VASS\"}}}") << 0 << noSubject;
    // The rule for repeated names holds inside "data" too. With two members the last stays, here
    // the string and in the next row the number, which then hides the string before it.
    QTest::newRow("repeated, a string kept")
        << QByteArray("{\"data\":{\"subject\":1,\"subject\":\"VASS\"}}") << 14 << none;
    QTest::newRow("repeated, a number kept")
        << QByteArray("{\"data\":{\"subject\":\"VASS\",\"subject\":1}}") << 0 << noSubject;
    QTest::newRow("data an array") << QByteArray("{\"data\":[{\"subject\":\"VASS\"}]}") << 0 << noData;
    QTest::newRow("data empty") << QByteArray("{\"data\":{}}") << 0 << noData;
    // The last "data" is taken even though it is empty; there is no falling back to the earlier
    // one with a good subject.
    QTest::newRow("data repeated, an empty one kept")
        << QByteArray("{\"data\":{\"subject\":\"VASS\"},\"data\":{}}") << 0 << noData;
    QTest::newRow("the top an array") << QByteArray("[{\"data\":{\"subject\":\"VASS\"}}]") << 0
                                      << QStringLiteral("the top level is not a JSON object");
    // The subject has been read by the time the error appears, yet the result is 0, as an answer
    // counts only once the whole document proves well-formed. The object takes 27 bytes and the
    // space is at 27, so the second brace is at 28.
    QTest::newRow("malformed after the answer")
        << QByteArray("{\"data\":{\"subject\":\"VASS\"}} {") << 0
        << QStringLiteral("not well-formed JSON: garbage at the end of the document at offset 28");
}

// What Qt 5's QJsonValue::toString() makes of the subject, and the reason
// beside each 0.
void JsonReaderTest::subject()
{
    QFETCH(QByteArray, json);
    QFETCH(int, dbType);
    QFETCH(QString, reason);
    // Qt can confirm the type but not the reason, whose wording is this program's own and is
    // checked against the row alone.
    if (QtIsReference)
        QCOMPARE(PlainReading::jsonDBType(json), dbType);
    for (const int block : BlockSizes) {
        Bytes source(json, block);
        // A new string for each block size, so that a reason left over from the previous reading
        // cannot pass for this one.
        QString given;
        QCOMPARE(dbTypeByJson(source, &given, nullptr), dbType);
        if (dbType == 0)
            QCOMPARE(given, reason);
    }
}

void JsonReaderTest::heldBounds_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("dbType");
    QTest::addColumn<QString>("reason");

    // The bounds are put in from the constants, and the rows below are sized from them too, so a
    // changed bound needs no change here. The wording has to match the program's message exactly.
    const QString names
        = QStringLiteral("refused: more than %1 member names of the top-level object and its \"data\" object held")
              .arg(MaxJsonHeldNames);
    const QString bytes = QStringLiteral("refused: the member names of the top-level object and its \"data\" "
                                         "object take more than %1 bytes")
                              .arg(MaxJsonHeldBytes);
    // Left without its closing brace, so that a row can add members after "data" and then close
    // the object.
    const QByteArray data = "{\"data\":{\"subject\":\"VASS\"}";
    // An empty name takes no bytes, so repeating it uses up the number of names without coming
    // near the bound on bytes.
    const QByteArray empty = ",\"\":0";
    // "data" and MaxJsonHeldNames - 1 empty names make exactly the bound. The name "subject" is
    // not among them: it was let go when its object ended.
    QTest::newRow("names: as many as held") << data + empty.repeated(MaxJsonHeldNames - 1) + '}' << 14 << QString();
    QTest::newRow("names: one more") << data + empty.repeated(MaxJsonHeldNames) + '}' << 0 << names;
    // While "data" is open its names are held beside the outer ones: "data", "subject" and
    // MaxJsonHeldNames - 1 empty names are one too many.
    QTest::newRow("names: those of data count")
        << "{\"data\":{\"subject\":\"VASS\"" + empty.repeated(MaxJsonHeldNames - 1) + "}}" << 0 << names;
    // Inside "data" the count reaches the bound exactly. The further name after it fits only
    // because the names of "data" were dropped at its end; if they were still counted, this would
    // be refused.
    QTest::newRow("names: those of data are let go")
        << "{\"data\":{\"subject\":\"VASS\"" + empty.repeated(MaxJsonHeldNames - 2) + "}" + empty + "}" << 14
        << QString();
    // "data" and the kept text "VASS", two bytes a character, are held.
    const int room = int(MaxJsonHeldBytes) - 4 - 8;
    // A name without escapes counts one byte a character, so one of room bytes fills what is left
    // to the last byte.
    QTest::newRow("bytes: a name that fills them") << data + ",\"" + QByteArray(room, 'a') + "\":0}" << 14 << QString();
    QTest::newRow("bytes: one more") << data + ",\"" + QByteArray(room + 1, 'a') + "\":0}" << 0 << bytes;
    // The escape and room / 2 - 1 letters are room / 2 characters, which at two bytes each come to
    // room bytes at most.
    QTest::newRow("bytes: an escape, two bytes a character")
        << data + ",\"\\u0061" + QByteArray(room / 2 - 1, 'a') + "\":0}" << 14 << QString();
    QTest::newRow("bytes: an escape, one character more")
        << data + ",\"\\u0061" + QByteArray(room / 2, 'a') + "\":0}" << 0 << bytes;
    // The letters before the escape count one byte each and take only half the room. The escape
    // then makes the whole name count double, which passes the bound, so the bytes already held
    // must be counted again at that point.
    QTest::newRow("bytes: an escape at the end, one character more")
        << data + ",\"" + QByteArray(room / 2, 'a') + "\\u0061\":0}" << 0 << bytes;
    // Each "data" and its kept text of 64 characters hold 4 + 128 bytes.
    const QByteArray long64 = ",\"data\":{\"subject\":\"" + QByteArray(64, 'x') + "\"}";
    // The text of each repeated "data" is held, not just the last one, since which member stays
    // depends on names still to come.
    const int candidates = 1000;
    // 1000 members at 132 bytes leave the bound less 132,000. The result must stay positive for
    // the next two rows, so a much lower bound would need fewer candidates.
    const int left = int(MaxJsonHeldBytes) - candidates * (4 + 128);
    // mid(1) drops the leading comma for the first member, and 999 more make 1000. The subjects
    // are the same throughout, so the reason does not depend on which "data" is kept. The type is
    // 0 either way; it is the reason that shows the document was read to its end and not refused.
    QTest::newRow("bytes: kept texts count")
        << '{' + long64.mid(1) + long64.repeated(candidates - 1) + ",\"" + QByteArray(left, 'a') + "\":0}" << 0
        << QStringLiteral("no table row has the subject code \"%1\"").arg(QString(64, QLatin1Char('X')));
    QTest::newRow("bytes: kept texts count, one more") << '{' + long64.mid(1) + long64.repeated(candidates - 1) + ",\""
            + QByteArray(left + 1, 'a') + "\":0}" << 0 << bytes;
}

// Bounds on what the reader holds, refused one step beyond.
void JsonReaderTest::heldBounds()
{
    QFETCH(QByteArray, json);
    QFETCH(int, dbType);
    QFETCH(QString, reason);
    // Only large blocks, because these documents are long and what is held does not depend on how
    // the bytes arrive.
    Bytes source(json, 64 * 1024);
    QString given;
    // Not compared with Qt in a Qt 5 build: the bounds belong to this reader.
    QCOMPARE(dbTypeByJson(source, &given, nullptr), dbType);
    // Compared in every row, unlike in subject(), so a type that was found must also leave the
    // reason empty.
    QCOMPARE(given, reason);
}

// The tests need no event loop, so no application object is made. The .moc file included below
// holds the meta-object code of the Q_OBJECT class declared in this source file; without it the
// program would not link.
QTEST_APPLESS_MAIN(JsonReaderTest)

#include "jsonreadertest.moc"
