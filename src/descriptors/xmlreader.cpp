/*
 * Reads one XML document front to back, checks it against state tables and reports element starts,
 * element ends and text to a handler. Characters come one at a time into m_c, from a stack of
 * entity replacement texts while one is open and else from XmlInput, and the parse functions share
 * that character, the name buffers m_name and m_ref and the current string. read() starts it all:
 * it loads the first character, which the parse functions expect to find in m_c, then runs prolog,
 * element tree and trailing items. A parse function begins on the character that its caller
 * recognised and, on success, leaves m_c on the first one it did not take. Common runs and tags
 * are taken straight from the input's slice, with the same effect as the tables would have. A
 * refusal for exceeding a limit turns the rest of the input into the end of the document, so the
 * machines wind down by themselves.
 */
#include "xmlreader_p.h"

#include "xmlbounds_p.h"
#include "xmlchars_p.h"
#include "xmlinput_p.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Each parse function below follows the function of Qt 5.15's
// QXmlSimpleReader of the same name: its states, what each input character
// does in each state (the tables), the actions on entering a state and on
// coming back to one, and its message on failure. Where the rules differ
// from XML 1.0, Qt's rules hold: they are what the DOM of a
// Qt 5 host accepts. An entry of -1 in a table fails with the function's
// message.

using namespace VellPublicPrivate;
using XmlChars::isMarkupSpace;
using XmlChars::isNameStart;
using XmlChars::nameClass;
using XmlChars::NameClass;

namespace
{

// advance() stores this entry as the new state and reports it only when it is called again. The
// switches in between must therefore do nothing for X and must not move on, so that m_c and the
// position still belong to the character that did not fit.
constexpr qint8 X = -1;

// Frame forms.
constexpr quint8 Plain = 0;
// The text is read with one space before and one after it, so that a parameter entity used between
// declarations cannot join with the characters around its reference.
constexpr quint8 Padded = 1;
// Quotes in the text come out as "&quot;" or "&apos;", so that a quote from an entity does not end
// the quoted value into which it is inserted.
constexpr quint8 Literal = 2;

// The ASCII characters that may continue a name.
struct AsciiNameTable
{
    // Filled at compile time from nameClass(), so the table and the slower test cannot disagree.
    // Characters from 0x80 on answer false here even if they may continue a name: parseName() then
    // tests them one by one with nameClass().
    bool at[128];
    constexpr AsciiNameTable()
        : at()
    {
        for (int c = 0; c < 128; ++c)
            at[c] = nameClass(char16_t(c)) != NameClass::None;
    }
    constexpr bool operator()(char16_t c) const { return c < 0x80 && at[c]; }
};
constexpr AsciiNameTable isAsciiNameCharacter;

// The element machine's state while its content is read: a level whose
// start tag was read whole begins there.
constexpr qint8 ElementAtContent = 4;

// What follows the '&' when takeFromFrame() writes a quote as a reference. Both tails must have
// five characters, because Frame::pending counts down from 5 and picks the character at 5 -
// pending.
const char QuotTail[] = "quot;";
const char AposTail[] = "apos;";

// The input classes of a parse function: for each character, the index of
// the first of its classes that holds it (a space stands for the four
// white-space characters of markup), or their count, "anything else".
template<size_t N> struct InputClasses
{
    qint8 at[128];
    constexpr explicit InputClasses(const char *const (&classes)[N])
        : at()
    {
        for (int c = 0; c < 128; ++c)
            at[c] = qint8(N);
        // Going from the last class to the first lets the lower index overwrite the higher one,
        // which is what makes the first class that holds a character win.
        for (int i = int(N) - 1; i >= 0; --i) {
            for (const char *p = classes[i]; *p; ++p) {
                if (*p == ' ')
                    at[int(' ')] = at[int('\t')] = at[int('\n')] = at[int('\r')] = qint8(i);
                else
                    at[int(uchar(*p))] = qint8(i);
            }
        }
    }
    // Anything outside ASCII falls into the last column, so a table needs one column more than
    // there are classes: six classes in parseProlog() make seven columns.
    constexpr int operator()(char16_t c) const { return c < 0x80 ? at[c] : int(N); }
};

} // namespace

// Nothing is read yet; read() fetches the first character. XmlInput cannot be copied, so the
// reader works on the caller's object, which has to outlive it.
XmlReader::XmlReader(XmlInput &input, XmlHandler &handler)
    : m_input(input)
    , m_handler(handler)
    , m_entities(MaxXmlEntityBytes)
{
}

// Makes room for one more character and stores it. The size of chars is the room, length the part
// in use; the room doubles, or takes up the capacity that is already there, but is cut off at
// MaxXmlNameLength, so a huge name cannot claim more memory than that.
void XmlReader::NameBuffer::grow(char16_t c)
{
    if (length < MaxXmlNameLength) {
        chars.resize(std::min(MaxXmlNameLength, std::max(int(chars.capacity()), int(chars.size()) * 2)));
        chars[length++] = c;
    } else {
        // One past the bound marks the name as too long, and it stays at that value however many
        // characters still arrive here. Reading goes on to the name's end without an error;
        // whoever keeps the name or looks it up has to notice.
        length = MaxXmlNameLength + 1;
    }
}

// Must be asked before chars is used as the complete name: of a name that is too long, only its
// beginning was stored.
bool XmlReader::NameBuffer::whole() const
{
    return length <= MaxXmlNameLength;
}

// The length is compared first, which both rejects longer names that merely begin with the text
// and keeps the loop inside the characters in use.
bool XmlReader::NameBuffer::is(const char *latin1) const
{
    const int size = int(std::strlen(latin1));
    if (length != size)
        return false;
    for (int i = 0; i < size; ++i) {
        if (chars[i] != char16_t(uchar(latin1[i])))
            return false;
    }
    return true;
}

// Delivers the next character of a replacement text and advances it; the caller makes sure that
// something is left. In the Literal form a quote turns into six characters: for the text a"b the
// reader sees a, then '&', then "quot;" from pending 5 down to 1, then b.
char16_t XmlReader::takeFromFrame(Frame &frame)
{
    if (frame.pending > 0) {
        const char *tail = frame.quote == '"' ? QuotTail : AposTail;
        const char16_t c = char16_t(tail[5 - frame.pending]);
        --frame.pending;
        return c;
    }
    // The text is addressed by offset into m_entities, not by pointer, so an open text stays
    // readable while the value of another entity is being appended there.
    const quint32 pos = frame.pos++;
    if (frame.form == Padded) {
        // For this form insertEntity() has added 2 to the length. A value of three characters has
        // length 5: positions 0 and 4 are the spaces, 1 to 3 map to the value's characters 0 to 2.
        // An empty value gives two spaces.
        if (pos == 0 || pos == frame.length - 1)
            return u' ';
        return m_entities.at(frame.offset + pos - 1);
    }
    const char16_t c = m_entities.at(frame.offset + pos);
    // The position has already moved past the quote, so pending alone says that the text is not
    // finished. That matters when the quote is the value's last character.
    if (frame.form == Literal && (c == '"' || c == '\'')) {
        frame.quote = c;
        frame.pending = 5;
        return u'&';
    }
    return c;
}

// As Qt's next(): the innermost replacement text first, whose end is noticed
// only here, so that a text just read to its end still counts as open; then
// the document, with the line and column of the character it moves to. A
// line ends after "\n", and after a "\r" that no "\n" follows, also where the
// character left was a replacement text's last.
inline void XmlReader::next()
{
    // The usual case, reading straight from the document, is kept short enough to inline. Its line
    // and column rule is repeated in nextFromFrames() and moveAhead(); a change to one has to be
    // made in all three.
    if (Q_UNLIKELY(!m_frames.empty() || m_stopped)) {
        nextFromFrames();
        return;
    }
    const char16_t left = m_c;
    m_c = m_input.next();
    if (left == '\n' || (left == '\r' && m_c != '\n')) {
        ++m_line;
        m_column = 0;
    } else {
        ++m_column;
    }
}

void XmlReader::nextFromFrames()
{
    // A loop, because several texts can end at the same point and an empty one ends before it
    // gives a character. Without it, m_c would be taken from a text that has nothing left.
    while (!m_frames.empty()) {
        Frame &frame = m_frames.back();
        if (frame.pos == frame.length && frame.pending == 0) {
            m_frames.pop_back();
            continue;
        }
        // Line and column stay untouched while a text is read. An error inside an entity is
        // therefore reported at the ';' of the outermost reference in the document, which was the
        // current character when the text was inserted.
        m_c = takeFromFrame(frame);
        // Counts inserted characters over the whole document and is not reset between references.
        // Nested entities that multiply each other are bounded by what they really produce,
        // however short their declarations are. The refusal clears the frames and replaces m_c, so
        // the frame reference must not be used after it.
        if (++m_expanded > MaxXmlExpansion)
            refuse(QStringLiteral("refused: entity references insert more than %1 characters").arg(MaxXmlExpansion));
        return;
    }
    if (m_stopped) {
        m_c = XmlInput::End;
        return;
    }
    const char16_t left = m_c;
    m_c = m_input.next();
    if (left == '\n' || (left == '\r' && m_c != '\n')) {
        ++m_line;
        m_column = 0;
    } else {
        ++m_column;
    }
}

// The runs that the reader takes a character at a time, the same in every
// state they pass (text, names, white space, comments, values), are taken
// here in one go, with the same lines and columns.
template<typename Plain> inline int XmlReader::plainAhead(Plain plain) const
{
    // While a replacement text is open the next character is not the slice's, so no run may be
    // taken. A result of 0 is harmless to the callers: they go on with next(), which also crosses
    // from one slice to the following one.
    if (!m_frames.empty() || m_stopped)
        return 0;
    const char16_t *ahead = m_input.ahead();
    const int count = m_input.aheadCount();
    int i = 0;
    // Counts without consuming, and m_c itself is not part of the count. U+FFFE and U+FFFF stop
    // the run whatever the test says, so that the end of the document is still met through next().
    while (i < count && ahead[i] < 0xfffe && plain(ahead[i]))
        ++i;
    return i;
}

// Has the effect of that many calls of next(): m_c becomes the run's last character, and the
// caller then calls next() to step beyond it. The count must come from what is ahead in the slice;
// 0 changes nothing.
inline void XmlReader::moveAhead(int count)
{
    const char16_t *ahead = m_input.ahead();
    // Only a CR or LF left behind ends a line: without one, the run only
    // counts columns. Four units at a time: a unit below 14 sets its top
    // bit in (x - 14) & ~x.
    bool lines = m_c <= '\r';
    int i = 0;
    // The run's last character is left out of the test, since it becomes m_c and is not left
    // behind yet; whoever moves on from it counts its line end. With a count of 5, the one round
    // here looks at units 0 to 3.
    for (; !lines && i + 4 < count; i += 4) {
        quint64 x;
        // The copy avoids any demand on the alignment of the slice. The order of the four units
        // within x does not matter, because only whether one of them is small is asked.
        std::memcpy(&x, ahead + i, sizeof(x));
        // A LF (10) gives 10 - 14, which wraps to 0xfffc, and its complement has the top bit too,
        // so it is found; 'A' (65) gives 51 and is not. A tab is found as well, which only costs
        // the slower loop. A borrow can mark a neighbour wrongly, but only next to a unit that is
        // itself small.
        lines = ((x - 0x000e000e000e000eull) & ~x & 0x8000800080008000ull) != 0;
    }
    for (; !lines && i + 1 < count; ++i)
        lines = ahead[i] <= '\r';
    if (!lines) {
        moveAlongLine(count);
        return;
    }
    // The exact count, pair by pair. From 'a' over CR, LF and 'b': the step to CR and the step to
    // LF each add a column, since CR LF is one line end, and the step from LF to 'b' adds the line
    // and sets the column to 0.
    char16_t left = m_c;
    for (int i = 0; i < count; ++i) {
        const char16_t c = ahead[i];
        if (left == '\n' || (left == '\r' && c != '\n')) {
            ++m_line;
            m_column = 0;
        } else {
            ++m_column;
        }
        left = c;
    }
    m_c = left;
    m_input.skip(count);
}

// For runs in which neither the current character nor one before the run's last is a CR or LF;
// otherwise lines would be lost. The last character is fetched before skip(), which shifts what
// ahead() points to.
inline void XmlReader::moveAlongLine(int count)
{
    if (count > 0) {
        m_column += count;
        m_c = m_input.ahead()[count - 1];
        m_input.skip(count);
    }
}

// stringAdd() of the characters moveAhead() is about to move over.
inline void XmlReader::addAhead(int count)
{
    // Has to come before moveAhead(), which consumes the very characters that are read here. If
    // the string is not kept there is nothing to do, and long runs are passed without looking at
    // them twice.
    if (m_keep == Keep::Nothing)
        return;
    const char16_t *ahead = m_input.ahead();
    for (int i = 0; i < count; ++i)
        stringAdd(ahead[i]);
}

// Returns false so that a parse function can end with "return fail(...)", and its callers pass the
// false on up to read().
bool XmlReader::fail(const char *message)
{
    return failWith(QString::fromLatin1(message));
}

bool XmlReader::failWith(const QString &message)
{
    // The first message stays: a function further up that fails as well on the way out cannot
    // replace the place where things went wrong. Both counters start at 0 within a line or file,
    // so the first character after a line end is reported as column 1.
    if (m_error.isNull()) {
        m_error = message;
        m_errorLine = m_line + 1;
        m_errorColumn = m_column + 1;
    }
    return false;
}

// Ends the reading: what is left reads as the end of the document.
bool XmlReader::refuse(const QString &why)
{
    // The first reason stays. Some callers, such as keep() and nextFromFrames(), do not look at
    // the result; that is why the character, the frames and m_stopped are changed here, so that
    // the next advance() meets the end whoever is running.
    if (m_refusal.isEmpty())
        m_refusal = why;
    m_stopped = true;
    m_frames.clear();
    m_c = XmlInput::End;
    return false;
}

// One step of a table machine, before the state's action. A refused character is reported before
// the end of the document is looked for, and X must not be used as a row. Final states have no row
// either (parseMisc() has six states and three rows), so each machine returns on them before it
// gets here.
template<typename Inputs, size_t Rows, size_t Columns>
Q_ALWAYS_INLINE bool XmlReader::advance(
    qint8 &state, const qint8 (&table)[Rows][Columns], const Inputs &inputOf, const char *message)
{
    if (state == X)
        return fail(message);
    if (atEnd())
        return eof();
    state = table[state][inputOf(m_c)];
    return true;
}

// Starts a new string and decides what becomes of its characters until the next call. An empty
// string counts as white space, so a run without characters is not reported by reportText().
void XmlReader::stringClear(Keep keep)
{
    m_keep = keep;
    m_smallLength = 0;
    m_runLength = 0;
    m_runSpace = true;
    m_runHeadLength = 0;
}

// Takes one character of the current string in the way stringClear() chose. Text is not stored
// whole: what remains of it is its length, whether it was white space throughout, and its first
// TextHead characters.
void XmlReader::keep(char16_t c)
{
    switch (m_keep) {
    case Keep::Nothing:
        break;
    case Keep::Small:
        // Characters beyond the small buffer are dropped but still counted. A longer value then
        // has a length that matches neither "yes" nor "no", instead of being mistaken for its
        // beginning.
        if (m_smallLength < int(sizeof(m_small) / sizeof(m_small[0])))
            m_small[m_smallLength] = c;
        ++m_smallLength;
        break;
    case Keep::Value:
        // Goes straight into the entity that parseEntityDecl() has begun, without a copy in
        // between. If the store has no room, the result of refuse() is not needed here, since the
        // reading has already been ended by it.
        if (!m_entities.append(c))
            refuse(m_entities.refusal());
        break;
    case Keep::Text:
        ++m_runLength;
        if (m_runSpace && !XmlChars::isSpace(c))
            m_runSpace = false;
        if (m_runHeadLength < TextHead)
            m_runHead[m_runHeadLength++] = c;
        break;
    }
}

// Character data reaches the DOM unless it is only white space.
bool XmlReader::reportText()
{
    // Does not clear the run, so the caller has to set m_contentCharDataRead to false, or the same
    // text would be reported again at the next '<'.
    if (m_keep == Keep::Text && !m_runSpace)
        m_handler.text(m_runHead, m_runHeadLength, m_runLength);
    return true;
}

// The whole reading, to be called once per reader. The order of the checks matters: a failed input
// or a refusal looks like an early end to the parse functions, so their verdict is about a cut-off
// document and is used only when neither happened.
XmlReader::Result XmlReader::read()
{
    next();
    const bool parsed = parseDocument();
    if (m_input.failed()) {
        m_refusal = m_input.reason();
        return Result::Refused;
    }
    if (!m_refusal.isEmpty())
        return Result::Refused;
    return parsed ? Result::WellFormed : Result::Malformed;
}

// Takes the current character and what white space follows. Each round covers the part of a run
// that lies in one slice, or a single character of a replacement text. The end of the document is
// no error here; the caller's next advance() reports it.
bool XmlReader::eatWs()
{
    while (!atEnd() && isMarkupSpace(m_c)) {
        moveAhead(plainAhead(isMarkupSpace));
        next();
    }
    return true;
}

// Matches from the current character on and leaves m_c after the last one matched. On a mismatch
// m_c stays on the wrong character, which is then the reported position; the message is this
// function's and not that of the calling machine.
bool XmlReader::parseString(const char *s)
{
    for (; *s; ++s) {
        if (atEnd())
            return eof();
        if (m_c != char16_t(uchar(*s)))
            return fail("unexpected character");
        next();
    }
    return true;
}

// Leaves m_c on the first character that is not part of the name. The document may not end right
// after a name, as something has to follow it wherever one is read. Too long a name is no failure
// here.
bool XmlReader::parseName(NameBuffer &buffer)
{
    if (atEnd())
        return eof();
    if (!isNameStart(m_c))
        return fail("letter is expected");
    buffer.clear();
    for (;;) {
        buffer.add(m_c);
        // The ASCII name characters that follow, taken at once: no line
        // ends among them.
        const int run = plainAhead([](char16_t c) { return isAsciiNameCharacter(c); });
        // The run is copied first and then passed, after which m_c is its last character and
        // already in the buffer. next() moves beyond it; if a name character outside ASCII or the
        // next slice follows, the loop starts over with it.
        if (run > 0) {
            buffer.append(m_input.ahead(), run);
            moveAlongLine(run);
        }
        next();
        if (atEnd())
            return eof();
        if (nameClass(m_c) == NameClass::None)
            return true;
    }
}

// Differs from parseName() in that the first character may be one that only continues names. It
// reads the entries of enumerated attribute types and overwrites m_name.
bool XmlReader::parseNmtoken()
{
    if (atEnd())
        return eof();
    if (nameClass(m_c) == NameClass::None)
        return fail("letter is expected");
    m_name.clear();
    m_name.add(m_c);
    next();
    for (;;) {
        if (atEnd())
            return eof();
        if (nameClass(m_c) == NameClass::None)
            return true;
        m_name.add(m_c);
        next();
    }
}

// The document: prolog, one element, then comments, processing instructions
// and white space to the end.
bool XmlReader::parseDocument()
{
    // parseProlog() has already taken the '<' of the document element, so the element tree begins
    // on the character after it. Text or a second element after the tree is turned away by
    // parseMisc().
    if (!parseProlog() || !parseElementTree())
        return false;
    while (!atEnd()) {
        if (!parseMisc())
            return false;
    }
    return true;
}

// Reads up to and including the '<' of the document element. The 'D' column leads to Done after a
// '<', because an element's name may begin with that letter, and to a document type only after
// "<!".
bool XmlReader::parseProlog()
{
    enum : qint8 { Init, EatWS, Lt, Em, DocType, Comment, CommentR, PInstr, PInstrR, Done };
    static constexpr const char *classes[] = {" ", "<", "?", "!", "D", "-"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[9][7] = {
        /*             ws     <   ?       !   D        -        other */
        /* Init     */ {EatWS, Lt, X,      X,  X,       X,       X},
        /* EatWS    */ {X,     Lt, X,      X,  X,       X,       X},
        /* Lt       */ {X,     X,  PInstr, Em, Done,    X,       Done},
        /* Em       */ {X,     X,  X,      X,  DocType, Comment, X},
        /* DocType  */ {EatWS, Lt, X,      X,  X,       X,       X},
        /* Comment  */ {EatWS, Lt, X,      X,  X,       X,       X},
        /* CommentR */ {EatWS, Lt, X,      X,  X,       X,       X},
        /* PInstr   */ {EatWS, Lt, X,      X,  X,       X,       X},
        /* PInstrR  */ {EatWS, Lt, X,      X,  X,       X,       X},
    };
    // clang-format on
    bool xmlDeclarationPossible = true;
    // An XML declaration is possible only as the very first thing. White space, "<!" or a
    // processing instruction rules it out, so " <?xml ...?>" with a space in front reaches
    // parsePI() with false and fails there by its name.
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case Comment:
            state = CommentR;
            break;
        case PInstr:
            xmlDeclarationPossible = false;
            state = PInstrR;
            break;
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "error occurred while parsing element"))
            return false;
        switch (state) {
        case EatWS:
            xmlDeclarationPossible = false;
            eatWs();
            break;
        case Lt:
            next();
            break;
        case Em:
            xmlDeclarationPossible = false;
            next();
            break;
        case DocType:
            if (!parseDoctype())
                return false;
            break;
        case Comment:
        case CommentR:
            if (!parseComment())
                return false;
            break;
        case PInstr:
        case PInstrR:
            // The quick attempt comes first. When it gives up it has consumed nothing, so
            // parsePI() starts on the same '?' and supplies the message if the declaration is
            // wrong.
            if (!(xmlDeclarationPossible && declarationAtOnce()) && !parsePI(xmlDeclarationPossible))
                return false;
            break;
        default:
            break;
        }
    }
}

// Qt's parseElement() and parseContent() call each other once per level;
// here each open element is a Level of a stack, holding both functions'
// states.
bool XmlReader::parseElementTree()
{
    // The document element's start tag, read whole, as the element machine
    // would have read it.
    const Tag tag = m_c == '/' ? Tag::None : tagAtOnce();
    // For "</" no quick reading is tried: an end tag is compared with the innermost open element,
    // and here none is open. The element machine then fails on the '/' with its usual message.
    if (tag == Tag::Fail)
        return false;
    if (tag == Tag::Empty)
        return true;
    if (tag == Tag::Open) {
        // A level holds the element machine's state, the content machine's state and which of the
        // two runs. This one stands as if runElement() had read the start tag and handed over to
        // the content, so the slower end tag path can still resume in it.
        m_levels.push_back({ElementAtContent, 0, true});
        m_contentCharDataRead = false;
    } else {
        m_levels.push_back({0, 0, false});
    }
    for (;;) {
        // Remembered before the machine runs, because the run may push and pop levels. For the
        // same reason the level is fetched again afterwards: a push can move the stack's storage.
        const bool inContent = m_levels.back().inContent;
        const Step step = inContent ? runContent(m_levels.back()) : runElement(m_levels.back());
        if (step == Step::Fail)
            return false;
        // The document element's end tag, read whole: its level is gone.
        if (step == Step::Close)
            return true;
        // The content machine may have opened and closed levels itself.
        Level &level = m_levels.back();
        switch (step) {
        case Step::Fail:
        case Step::Close:
            break;
        case Step::Call:
            // The start tag is complete and the same level goes on with its content. A call that
            // comes from the content machine instead means that a child begins, which needs a
            // level of its own.
            if (!inContent) {
                level.inContent = true;
                level.content = 0;
                m_contentCharDataRead = false;
                continue;
            }
            // Depth is bounded here and not by the call stack, so the limit holds whatever stack
            // the calling thread has.
            if (m_levels.size() >= MaxXmlDepth)
                return refuse(QStringLiteral("refused: elements nested deeper than %1 levels").arg(MaxXmlDepth));
            m_levels.push_back({0, 0, false});
            continue;
        case Step::Return:
            // The content has met "</" and left m_c on the '/'. The element machine, still in the
            // state it saved after the start tag, reads the end tag from there. When it returns in
            // turn, its level is dropped and the parent's content goes on.
            if (inContent) {
                level.inContent = false;
                continue;
            }
            break;
        }
        m_levels.pop_back();
        if (m_levels.empty())
            return true;
    }
}

// Whether a name of @p length characters may join the open elements'; if
// not, the reading is refused.
bool XmlReader::roomForName(int length)
{
    // A name that was cut off has a length of one past the bound and is caught by the same test as
    // a full one. The second limit is on the sum of the names that are open at the same time,
    // which depth and name length alone would leave very large.
    if (length > MaxXmlNameLength)
        return refuse(QStringLiteral("refused: a name longer than %1 characters").arg(MaxXmlNameLength));
    if (qint64(m_openNames.size()) + length > MaxXmlOpenNameCharacters) {
        return refuse(QStringLiteral("refused: the open elements' names hold more than %1 characters")
                          .arg(MaxXmlOpenNameCharacters));
    }
    return true;
}

// Open names lie one behind the other in m_openNames, and m_openStarts holds where each begins.
// With the elements a and bcd open, the text is "abcd" and the starts are 0 and 1.
bool XmlReader::pushName(const char16_t *name, int length)
{
    if (!roomForName(length))
        return false;
    m_openStarts.push_back(quint32(m_openNames.size()));
    m_openNames.append(name, length);
    return true;
}

// The name whose first character is @p first and the rest @p rest.
bool XmlReader::pushName(char16_t first, const char16_t *rest, int count)
{
    if (!roomForName(count + 1))
        return false;
    const int start = int(m_openNames.size());
    m_openStarts.push_back(quint32(start));
    m_openNames.resize(start + count + 1);
    // Taken after resize(), which may move the text. The first character comes separately because
    // it is already in m_c, while the rest still lies in the slice.
    char16_t *name = m_openNames.data() + start;
    name[0] = first;
    std::copy(rest, rest + count, name + 1);
    return true;
}

// Cuts the text back to where the innermost name began, so the start has to be read before it is
// removed. At least one name must be open.
void XmlReader::popName()
{
    m_openNames.resize(m_openStarts.back());
    m_openStarts.pop_back();
}

// A start or empty tag of ASCII name characters and no attributes, or the
// end tag of the open element without white space, wholly in the slice,
// read at once with the same effect as the element and content machines
// would have (elsewhere None): the character after its '<' is the current
// one.
XmlReader::Tag XmlReader::tagAtOnce()
{
    // At the depth bound the levels' own order of checks is kept.
    if (!m_frames.empty() || m_stopped || m_levels.size() >= MaxXmlDepth)
        return Tag::None;
    // Everything up to a match only looks at the slice. Wherever None is returned neither the
    // position nor a name or the handler has been touched, and the machines can begin on the same
    // character.
    const char16_t *ahead = m_input.ahead();
    const int count = m_input.aheadCount();
    const bool end = m_c == '/';
    if (end) {
        // The open element's name, then '>': the machines would read the
        // same name, which is all name characters, and close it.
        const char16_t *top = m_openNames.data() + m_openStarts.back();
        const int k = int(m_openNames.size() - m_openStarts.back());
        // The length test comes first and keeps the comparison within the slice. A different name
        // is not an error yet: it goes to the element machine, which reports the mismatch at the
        // position where Qt reports it.
        if (k >= count || ahead[k] != '>' || !std::equal(top, top + k, ahead))
            return Tag::None;
        popName();
        m_handler.endElement();
        // Asked anew after each element event, since the handler may want text in one element and
        // not in the next. runContent() derives from it whether characters are kept.
        m_collect = m_handler.wantsText();
        // No line ends in a name.
        moveAlongLine(k + 1);
        next();
        return Tag::Close;
    }
    const char16_t first = m_c;
    // A name that begins outside ASCII, and also '!' and '?', is left to the machines. Attributes,
    // white space and tags that cross the end of the slice fall out at the tests below.
    if (first >= 0x80 || !isNameStart(first))
        return Tag::None;
    int k = 0;
    while (k < count && isAsciiNameCharacter(ahead[k]))
        ++k;
    // The name, from the current character on.
    const int length = k + 1;
    // For "<ab>" the current character is a and the slice goes on with "b>": k is 1, the length 2,
    // and k + 1 characters are passed to reach the '>', beyond which next() moves.
    if (k < count && ahead[k] == '>') {
        // A false result means that a limit was exceeded and the reading is over, so it must not
        // be taken for None, after which the machines would try the name again.
        if (!pushName(m_c, ahead, k))
            return Tag::Fail;
        m_handler.startElement(m_openNames.data() + m_openStarts.back(), length);
        m_collect = m_handler.wantsText();
        // No line ends in a name.
        moveAlongLine(k + 1);
        next();
        return Tag::Open;
    }
    if (k + 1 < count && ahead[k] == '/' && ahead[k + 1] == '>') {
        if (!pushName(m_c, ahead, k))
            return Tag::Fail;
        // The handler is given a pointer into m_openNames. It stays good until a name is added,
        // which may move the text, so the name is removed only after both events.
        m_handler.startElement(m_openNames.data() + m_openStarts.back(), length);
        m_handler.endElement();
        m_collect = m_handler.wantsText();
        popName();
        moveAlongLine(k + 2);
        next();
        return Tag::Empty;
    }
    return Tag::None;
}

// Runs one element's tags and hands over in between: Call once the start tag is read, Return once
// the element is finished. Its state is saved in the level just for that handover, and the
// content's end brings it back to the same place.
XmlReader::Step XmlReader::runElement(Level &level)
{
    enum : qint8 {
        Init,
        ReadName,
        Ws1,
        STagEnd,
        STagEnd2,
        ETagBegin,
        ETagBegin2,
        Ws2,
        EmptyTag,
        Attrib,
        AttribPro,
        Ws3,
        Done
    };
    enum { InWs, InNameStart, InGt, InSlash, InOther };
    // clang-format off
    static constexpr qint8 table[12][5] = {
        /*               ws        name        >         /          other */
        /* Init       */ {X,        ReadName,   X,        X,         X},
        /* ReadName   */ {Ws1,      Attrib,     STagEnd,  EmptyTag,  X},
        /* Ws1        */ {X,        Attrib,     STagEnd,  EmptyTag,  X},
        /* STagEnd    */ {STagEnd2, STagEnd2,   STagEnd2, STagEnd2,  STagEnd2},
        /* STagEnd2   */ {X,        X,          X,        ETagBegin, X},
        /* ETagBegin  */ {X,        ETagBegin2, X,        X,         X},
        /* ETagBegin2 */ {Ws2,      X,          Done,     X,         X},
        /* Ws2        */ {X,        X,          Done,     X,         X},
        /* EmptyTag   */ {X,        X,          Done,     X,         X},
        /* Attrib     */ {Ws3,      Attrib,     STagEnd,  EmptyTag,  X},
        /* AttribPro  */ {Ws3,      Attrib,     STagEnd,  EmptyTag,  X},
        /* Ws3        */ {X,        Attrib,     STagEnd,  EmptyTag,  X},
    };
    // clang-format on
    static_assert(STagEnd2 == ElementAtContent, "a tag read whole begins its content there");
    const auto top = [this]() { return m_openNames.data() + m_openStarts.back(); };
    const auto topLength = [this]() { return int(m_openNames.size() - m_openStarts.back()); };
    const auto inputOf = [](char16_t c) {
        if (isNameStart(c))
            return InNameStart;
        if (c == '>')
            return InGt;
        if (isMarkupSpace(c))
            return InWs;
        if (c == '/')
            return InSlash;
        return InOther;
    };
    // The level may be one that tagAtOnce() opened, in which case this starts in the middle, with
    // the end tag, and the states for the name and the attributes are not entered.
    qint8 state = level.element;
    for (;;) {
        switch (state) {
        case ReadName:
            // The name moves from m_name to the stack of open names before any attribute is read,
            // because parseAttribute() puts the attribute's name into the same buffer.
            if (!pushName(m_name.chars.data(), m_name.length))
                return Step::Fail;
            break;
        case ETagBegin2: {
            // The comparison has to come before popName(), which takes away the name it is made
            // with. White space is allowed after the name in an end tag, but not before it.
            const bool same
                = m_name.length == topLength() && std::equal(top(), top() + topLength(), m_name.chars.data());
            popName();
            if (!same) {
                fail("tag mismatch");
                return Step::Fail;
            }
            m_handler.endElement();
            m_collect = m_handler.wantsText();
            break;
        }
        case Attrib:
            // Attributes may follow each other without white space, as in <a b="1"c="2">: the
            // second one begins directly in this state's row.
            state = AttribPro;
            break;
        case Done:
            return Step::Return;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "error occurred while parsing element"))
            return Step::Fail;
        switch (state) {
        case ReadName:
        case ETagBegin2:
            if (!parseName(m_name))
                return Step::Fail;
            break;
        case Ws1:
        case Ws2:
        case Ws3:
            eatWs();
            break;
        case STagEnd:
            // The event is sent on the '>' itself. The state's row leads on for every character,
            // but its step through advance() makes a document that stops right after the start tag
            // fail here.
            m_handler.startElement(top(), topLength());
            m_collect = m_handler.wantsText();
            next();
            break;
        case STagEnd2:
            level.element = state;
            return Step::Call;
        case ETagBegin:
            next();
            break;
        case EmptyTag:
            // Both events are sent at the '/', before the '>' that must follow has been seen. If
            // something else comes, the reading fails although the handler has already been told
            // of the element.
            m_handler.startElement(top(), topLength());
            m_handler.endElement();
            m_collect = m_handler.wantsText();
            popName();
            next();
            break;
        case Attrib:
        case AttribPro:
            // Attributes are checked for their form but their values are dropped, and the handler
            // does not hear of them. Entity references in the values are expanded all the same and
            // count towards the limit.
            if (!parseAttribute(Keep::Nothing))
                return Step::Fail;
            break;
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}

// Reads content up to the "</" that ends it. Tags that tagAtOnce() can read are handled inside
// this loop, so the level it works for changes as it runs; after the start, only m_levels.back()
// may be used and not the parameter, which a push can leave dangling.
XmlReader::Step XmlReader::runContent(Level &level)
{
    enum : qint8 { Init, ChD, ChD1, ChD2, Ref, Lt, PInstr, PInstrR, Elem, Em, Com, ComR, CDS, CDS1, CDS2, CDS3, Done };
    static constexpr const char *classes[] = {"<", ">", "/", "?", "!", "&", "-", "[", "]"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[16][10] = {
        /*            <     >     /     ?       !     &     -     [     ]     other */
        /* Init    */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD1, ChD},
        /* ChD     */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD1, ChD},
        /* ChD1    */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD2, ChD},
        /* ChD2    */ {Lt,   X,    ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD2, ChD},
        /* Ref     */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD,  ChD},
        /* Lt      */ {X,    X,    Done, PInstr, Em,   X,    X,    X,    X,    Elem},
        /* PInstr  */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD,  ChD},
        /* PInstrR */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD,  ChD},
        /* Elem    */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD,  ChD},
        /* Em      */ {X,    X,    X,    X,      X,    X,    Com,  CDS,  X,    X},
        /* Com     */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD,  ChD},
        /* ComR    */ {Lt,   ChD,  ChD,  ChD,    ChD,  Ref,  ChD,  ChD,  ChD,  ChD},
        /* CDS     */ {CDS1, CDS1, CDS1, CDS1,   CDS1, CDS1, CDS1, CDS1, CDS2, CDS1},
        /* CDS1    */ {CDS1, CDS1, CDS1, CDS1,   CDS1, CDS1, CDS1, CDS1, CDS2, CDS1},
        /* CDS2    */ {CDS1, CDS1, CDS1, CDS1,   CDS1, CDS1, CDS1, CDS1, CDS3, CDS1},
        /* CDS3    */ {CDS1, Init, CDS1, CDS1,   CDS1, CDS1, CDS1, CDS1, CDS3, CDS1},
    };
    // clang-format on
    Keep textKeep = m_collect ? Keep::Text : Keep::Nothing;
    qint8 state = level.content;
    for (;;) {
        switch (state) {
        case Ref:
            // If no run is open, a reference opens one only when it added characters itself, as
            // "&amp;" or "&#65;" do. An internal entity adds none: its text arrives as the next
            // characters and opens the run in the usual way.
            if (!m_contentCharDataRead)
                m_contentCharDataRead = m_charDataRead;
            break;
        case PInstr:
            state = PInstrR;
            break;
        case Com:
            state = ComR;
            break;
        case CDS:
            stringClear(textKeep);
            break;
        // One ']' has been passed without being kept, as it might begin the "]]>". If no second
        // one follows, it was text after all and is added now.
        case CDS2:
            if (!atEnd() && m_c != ']')
                stringAdd(u']');
            break;
        // Two brackets are held back here. In "a]]]>" the third bracket releases one of them and
        // the state stays, then the '>' ends the section, and the text reported is "a]". With
        // another character both are released.
        case CDS3:
            if (!atEnd()) {
                if (m_c == '>') {
                    // CDATA reaches the DOM whole, white space or not.
                    if (m_keep == Keep::Text)
                        m_handler.text(m_runHead, m_runHeadLength, m_runLength);
                } else if (m_c == ']') {
                    stringAdd(u']');
                } else {
                    stringAdd(u']');
                    stringAdd(u']');
                }
            }
            break;
        case Done:
            if (m_contentCharDataRead)
                reportText();
            return Step::Return;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "error occurred while parsing content"))
            return Step::Fail;
        switch (state) {
        case Init:
            next();
            break;
        case ChD:
        case ChD1:
            // A run is cleared at its first character and then continues over references: in
            // "a&amp;b" the a opens it, the reference adds '&', the b joins, and one text of
            // length 3 is reported at the next '<'.
            if (!m_contentCharDataRead) {
                m_contentCharDataRead = true;
                stringClear(textKeep);
            }
            stringAdd(m_c);
            // Not done after a ']', because the characters that follow it decide whether this is
            // "]]>", which is not allowed in text. The run stops at a ']' for the same reason.
            if (state == ChD) {
                // What follows stays character data up to a '<', '&' or ']'.
                const int run = plainAhead([](char16_t c) { return c != '<' && c != '&' && c != ']'; });
                addAhead(run);
                moveAhead(run);
            }
            next();
            break;
        case ChD2:
            stringAdd(m_c);
            next();
            break;
        // m_charDataRead tells at the top of the loop what parseReference() did. The string is
        // cleared beforehand, so that a character reference at the start of a text does not land
        // behind an old string.
        case Ref:
            if (!m_contentCharDataRead)
                stringClear(textKeep);
            if (!parseReference(Context::Content))
                return Step::Fail;
            break;
        case Lt: {
            // Each '<' ends the text before it, also that of a comment or processing instruction,
            // so "a<!--x-->b" is two texts. It also means that no run is open when a level is
            // entered or left, and one flag serves all levels.
            if (m_contentCharDataRead)
                reportText();
            m_contentCharDataRead = false;
            next();
            // A tag read whole goes on in this loop, in the content of the
            // child it opened or of the parent it returned to.
            const Tag tag = tagAtOnce();
            if (tag == Tag::Fail)
                return Step::Fail;
            if (tag == Tag::Open) {
                // The parent is left in the state it has after a child. If the child is closed by
                // the slower path, parseElementTree() calls this function again for the parent and
                // finds it there.
                m_levels.back().content = Elem;
                m_levels.push_back({ElementAtContent, 0, true});
                m_contentCharDataRead = false;
                textKeep = m_collect ? Keep::Text : Keep::Nothing;
                // The child's content starts afresh, and continue takes the loop back to the top
                // without the step into the next character, which tagAtOnce() has already made.
                state = Init;
                continue;
            }
            if (tag == Tag::Close) {
                m_levels.pop_back();
                // The document element is closed and no level remains, so the loop must not touch
                // the stack again. The caller is told with a step of its own for that reason.
                if (m_levels.empty())
                    return Step::Close;
                textKeep = m_collect ? Keep::Text : Keep::Nothing;
                state = Elem;
                continue;
            }
            // The child came and went inside tagAtOnce(). Only the state is set; the action of
            // Elem further down, which would ask for a new level, is not run for it. With None the
            // state stays Lt, and the table decides on the character after the '<'.
            if (tag == Tag::Empty)
                state = Elem;
            break;
        }
        case PInstr:
        case PInstrR:
            if (!parsePI(false))
                return Step::Fail;
            break;
        // m_c is the first character of the child's tag after the '<'. Whether it can begin a name
        // is judged by the element machine.
        case Elem:
            m_levels.back().content = state;
            return Step::Call;
        case Em:
            next();
            break;
        case Com:
        case ComR:
            if (!parseComment())
                return Step::Fail;
            break;
        case CDS:
            if (!parseString("[CDATA["))
                return Step::Fail;
            break;
        case CDS1: {
            stringAdd(m_c);
            const int run = plainAhead([](char16_t c) { return c != ']'; });
            addAhead(run);
            moveAhead(run);
            next();
            break;
        }
        case CDS2:
        case CDS3:
            next();
            break;
        default:
            break;
        }
    }
}

// Reads one item after the document element: a run of white space, a processing instruction or a
// comment. parseDocument() calls it until the end. After a '<' only '?' and '!' are accepted,
// which is what rules out a second element.
bool XmlReader::parseMisc()
{
    enum : qint8 { Init, Lt, Comment, EatWS, PInstr, Comment2 };
    static constexpr const char *classes[] = {" ", "<", "?", "!"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[3][5] = {
        /*            ws     <   ?       !        other */
        /* Init    */ {EatWS, Lt, X,      X,       X},
        /* Lt      */ {X,     X,  PInstr, Comment, X},
        /* Comment */ {X,     X,  X,      X,       Comment2},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case EatWS:
        case PInstr:
        case Comment2:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case EatWS:
            eatWs();
            break;
        case Lt:
        case Comment:
            next();
            break;
        case PInstr:
            if (!parsePI(false))
                return false;
            break;
        case Comment2:
            if (!parseComment())
                return false;
            break;
        default:
            break;
        }
    }
}

// Starts on the '?' and ends after the "?>". The parameter says whether this may be the XML
// declaration; if so, the part after "xml" is read as attributes, and otherwise what follows the
// target is passed over without being kept.
bool XmlReader::parsePI(bool xmlDeclaration)
{
    enum : qint8 {
        Init,
        QmI,
        Name,
        XMLDecl,
        Ws1,
        PInstr,
        Ws2,
        Version,
        Ws3,
        EorSD,
        Ws4,
        SD,
        Ws5,
        ADone,
        Char,
        Qm,
        Done
    };
    enum { InWs, InNameStart, InGt, InQm, InOther };
    // clang-format off
    static constexpr qint8 table[16][5] = {
        /*            ws    name     >     ?      other */
        /* Init    */ {X,    X,       X,    QmI,   X},
        /* QmI     */ {X,    Name,    X,    X,     X},
        /* Name    */ {X,    X,       X,    X,     X},
        /* XMLDecl */ {Ws1,  X,       X,    X,     X},
        /* Ws1     */ {X,    Version, X,    X,     X},
        /* PInstr  */ {Ws2,  X,       X,    Qm,    X},
        /* Ws2     */ {Char, Char,    Char, Qm,    Char},
        /* Version */ {Ws3,  X,       X,    ADone, X},
        /* Ws3     */ {X,    EorSD,   X,    ADone, X},
        /* EorSD   */ {Ws4,  X,       X,    ADone, X},
        /* Ws4     */ {X,    SD,      X,    ADone, X},
        /* SD      */ {Ws5,  X,       X,    ADone, X},
        /* Ws5     */ {X,    X,       X,    ADone, X},
        /* ADone   */ {X,    X,       Done, X,     X},
        /* Char    */ {Char, Char,    Char, Qm,    Char},
        /* Qm      */ {Char, Char,    Done, Qm,    Char},
    };
    // clang-format on
    // The standalone declaration's value, "yes" or "no", taken.
    const auto takeStandalone = [this]() {
        // The value was kept by parseAttribute(Keep::Small). Equal lengths come first, so that
        // only characters that were really stored are compared.
        const auto is = [this](const char *s) {
            const int size = int(std::strlen(s));
            if (m_smallLength != size)
                return false;
            for (int i = 0; i < size; ++i) {
                if (m_small[i] != char16_t(s[i]))
                    return false;
            }
            return true;
        };
        if (is("yes"))
            m_standalone = Standalone::Yes;
        else if (is("no"))
            m_standalone = Standalone::No;
        else
            return fail("wrong value for standalone declaration");
        return true;
    };
    const auto inputOf = [](char16_t c) {
        if (isMarkupSpace(c))
            return InWs;
        if (isNameStart(c))
            return InNameStart;
        if (c == '>')
            return InGt;
        if (c == '?')
            return InQm;
        return InOther;
    };
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case Name: {
            // Qt lower-cases the name; no character outside ASCII lower-cases
            // to these letters.
            const bool xml = m_name.length == 3 && (m_name.chars[0] | 0x20) == 'x' && (m_name.chars[1] | 0x20) == 'm'
                && (m_name.chars[2] | 0x20) == 'l';
            // In any mix of case these three letters are reserved, so "XML" and a late "xml" both
            // fail. A longer name such as "xml-stylesheet" has another length and is an ordinary
            // instruction.
            if (xml) {
                if (!xmlDeclaration || !m_name.is("xml"))
                    return fail("invalid name for processing instruction");
                state = XMLDecl;
            } else {
                state = PInstr;
                stringClear(Keep::Nothing);
            }
            break;
        }
        // parseAttribute() has left the attribute's name in m_name. The name is checked only now,
        // after the value was read, so an error in the value is reported first. The version's
        // value itself is not looked at.
        case Version:
            if (!m_name.is("version"))
                return fail("version expected while reading the XML declaration");
            break;
        // The second attribute may be either one; the third can be nothing but standalone. Thus
        // encoding may be left out, but cannot come after standalone.
        case EorSD:
            if (m_name.is("standalone")) {
                if (!takeStandalone())
                    return false;
            } else if (!m_name.is("encoding")) {
                return fail(
                    "encoding declaration or standalone declaration expected while reading the XML declaration");
            }
            break;
        case SD:
            if (!m_name.is("standalone"))
                return fail("standalone declaration expected while reading the XML declaration");
            if (!takeStandalone())
                return false;
            break;
        case Qm:
            if (!atEnd() && m_c != '>')
                stringAdd(u'?');
            break;
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case QmI:
        case ADone:
        case Qm:
        case Done:
            next();
            break;
        case Name:
            if (!parseName(m_name))
                return false;
            break;
        case Ws1:
        case Ws2:
        case Ws3:
        case Ws4:
        case Ws5:
            eatWs();
            break;
        case Version:
        case EorSD:
            if (!parseAttribute(Keep::Small))
                return false;
            break;
        case SD:
            // Standalone was already given as the second attribute. It is refused before the
            // repeated one is read, so the error points at its beginning.
            if (m_standalone != Standalone::Unknown)
                return fail("unexpected character");
            if (!parseAttribute(Keep::Small))
                return false;
            break;
        case Char:
            moveAhead(plainAhead([](char16_t c) { return c != '?'; }));
            next();
            break;
        default:
            break;
        }
    }
}

// The usual XML declaration, wholly in the slice, read at once with the
// effect parsePI() would have: "?xml", white space, version, then encoding
// and standalone if there, each as name = quoted value (no reference, no
// '<' in it), then "?>". The current character is the '?'. Anything else is
// left to parsePI().
bool XmlReader::declarationAtOnce()
{
    if (!m_frames.empty() || m_stopped)
        return false;
    // ahead[0] is the character after the '?', and i runs over the slice while m_c stays where it
    // is. Nothing is consumed before the last steps, so a false result leaves the reader as it
    // was.
    const char16_t *ahead = m_input.ahead();
    const int count = m_input.aheadCount();
    int i = 0;
    const auto skipSpace = [&]() {
        const int from = i;
        while (i < count && isMarkupSpace(ahead[i]))
            ++i;
        return i > from;
    };
    const auto word = [&](const char *w) {
        const int length = int(std::strlen(w));
        // Asks for one character more than the word, as the test below looks at the character
        // behind it. A declaration cut off by the end of the slice is thereby left to the slower
        // way.
        if (count - i <= length)
            return false;
        for (int k = 0; k < length; ++k) {
            if (ahead[i + k] != char16_t(uchar(w[k])))
                return false;
        }
        // The whole name, not the beginning of a longer one.
        if (nameClass(ahead[i + length]) != NameClass::None)
            return false;
        i += length;
        return true;
    };
    // name = "value": the value's extent in ahead.
    const auto attribute = [&](const char *name, int &from, int &to) {
        if (!word(name))
            return false;
        skipSpace();
        if (i >= count || ahead[i] != '=')
            return false;
        ++i;
        skipSpace();
        if (i >= count || (ahead[i] != '"' && ahead[i] != '\''))
            return false;
        const char16_t quote = ahead[i++];
        from = i;
        // Stops at characters that parseAttValue() treats specially as well as at the quote. If it
        // was one of those, the quote test fails and the ordinary path expands or rejects them.
        while (i < count && ahead[i] != quote && ahead[i] != '&' && ahead[i] != '<' && ahead[i] < 0xfffe)
            ++i;
        if (i >= count || ahead[i] != quote)
            return false;
        to = i++;
        return true;
    };
    int from = 0;
    int to = 0;
    if (!word("xml") || !skipSpace() || !attribute("version", from, to))
        return false;
    // Held in a local variable until the closing "?>" has been seen, because parsePI() refuses a
    // standalone attribute if the member is already set.
    Standalone standalone = Standalone::Unknown;
    bool spaced = skipSpace();
    if (spaced && attribute("encoding", from, to))
        spaced = skipSpace();
    if (spaced && i < count && ahead[i] == 's') {
        if (!attribute("standalone", from, to))
            return false;
        // The positions mark the value between its quotes, to being the closing one. Another value
        // than these two returns false, so that parsePI() reads it again and gives its message.
        const int length = to - from;
        if (length == 3 && ahead[from] == 'y' && ahead[from + 1] == 'e' && ahead[from + 2] == 's')
            standalone = Standalone::Yes;
        else if (length == 2 && ahead[from] == 'n' && ahead[from + 1] == 'o')
            standalone = Standalone::No;
        else
            return false;
        skipSpace();
    }
    if (i + 1 >= count || ahead[i] != '?' || ahead[i + 1] != '>')
        return false;
    m_standalone = standalone;
    // Passes the i characters looked at and the "?>". moveAhead() and not moveAlongLine(), since
    // line ends are allowed between the attributes; m_c is then the '>', which next() leaves
    // behind.
    moveAhead(i + 2);
    next();
    return true;
}

// Starts on the first '-' after "<!". Inside, "--" must be followed by '>', so "a--b" fails at the
// b. The shortest comment, "<!---->", goes through Dash1, Dash2, Com2, ComE and Done, while in
// "<!--->" the '>' is still part of the text.
bool XmlReader::parseComment()
{
    enum : qint8 { Init, Dash1, Dash2, Com, Com2, ComE, Done };
    static constexpr const char *classes[] = {"-", ">"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[6][3] = {
        /*          -      >     other */
        /* Init  */ {Dash1, X,    X},
        /* Dash1 */ {Dash2, X,    X},
        /* Dash2 */ {Com2,  Com,  Com},
        /* Com   */ {Com2,  Com,  Com},
        /* Com2  */ {ComE,  Com,  Com},
        /* ComE  */ {X,     Done, X},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case Dash2:
            stringClear(Keep::Nothing);
            break;
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "error occurred while parsing comment"))
            return false;
        if (state == Com)
            moveAhead(plainAhead([](char16_t c) { return c != '-'; }));
        // Every accepted character is passed in the same way, the closing '>' included. A refused
        // one is not, so that its position is the one reported.
        if (state != X)
            next();
    }
}

// Reads name, '=' and quoted value, leaving the name in m_name and the value where keep sends it.
// Both are there for the caller to check until the next name or string is read.
bool XmlReader::parseAttribute(Keep keep)
{
    enum : qint8 { Init, PName, Ws, Eq, Quotes };
    enum { InNameStart, InEq, InDq, InSq, InOther };
    // clang-format off
    static constexpr qint8 table[4][5] = {
        /*          name   =   "       '       other */
        /* Init  */ {PName, X,  X,      X,      X},
        /* PName */ {X,     Eq, X,      X,      Ws},
        /* Ws    */ {X,     Eq, X,      X,      X},
        /* Eq    */ {X,     X,  Quotes, Quotes, X},
    };
    // clang-format on
    const auto inputOf = [](char16_t c) {
        if (isNameStart(c))
            return InNameStart;
        if (c == '=')
            return InEq;
        if (c == '"')
            return InDq;
        if (c == '\'')
            return InSq;
        return InOther;
    };
    qint8 state = Init;
    for (;;) {
        if (state == Quotes)
            return true;
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case PName:
            if (!parseName(m_name))
                return false;
            break;
        // Reached by any other character after the name, not just by white space. If there was
        // none to skip, the next row accepts '=' alone and rejects the character then.
        case Ws:
            eatWs();
            break;
        case Eq:
            nextEatWs();
            break;
        case Quotes:
            if (!parseAttValue(keep))
                return false;
            break;
        default:
            break;
        }
    }
}

// Reads from the opening quote to just after the closing one. The other kind of quote is ordinary
// text. The rules apply to characters from entities too, so an entity whose text holds a '<' fails
// here.
bool XmlReader::parseAttValue(Keep keep)
{
    enum : qint8 { Init, Dq, DqRef, DqC, Sq, SqRef, SqC, Done };
    static constexpr const char *classes[] = {"\"", "\'", "&", "<"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[7][5] = {
        /*          "     '     &      <  other */
        /* Init  */ {Dq,   Sq,   X,     X, X},
        /* Dq    */ {Done, DqC,  DqRef, X, DqC},
        /* DqRef */ {Done, DqC,  DqRef, X, DqC},
        /* DqC   */ {Done, DqC,  DqRef, X, DqC},
        /* Sq    */ {SqC,  Done, SqRef, X, SqC},
        /* SqRef */ {SqC,  Done, SqRef, X, SqC},
        /* SqC   */ {SqC,  Done, SqRef, X, SqC},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        if (state == Done)
            return true;
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case Dq:
        case Sq:
            stringClear(keep);
            next();
            break;
        case DqRef:
        case SqRef:
            if (!parseReference(Context::AttributeValue))
                return false;
            break;
        case DqC:
        case SqC: {
            stringAdd(m_c);
            const char16_t quote = state == DqC ? '"' : '\'';
            // The run ends before whatever the table treats differently from plain text in this
            // state. Adding a special character to the table means adding it here, or the run
            // would swallow it.
            const int run = plainAhead([quote](char16_t c) { return c != quote && c != '&' && c != '<'; });
            addAhead(run);
            moveAhead(run);
            next();
            break;
        }
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}

bool XmlReader::parseReference(Context context)
{
    constexpr const char *message = "error occurred while parsing reference";
    // Tells the caller whether the reference itself put characters into the string. An entity
    // whose text is still to be read leaves it false.
    m_charDataRead = false;
    if (atEnd())
        return eof();
    if (m_c != '&')
        return fail(message);
    // References have a name buffer of their own. m_name has to survive them: parsePI() looks at
    // the attribute's name after its value, with the references in it, has been read.
    m_ref.clear();
    next();
    if (atEnd())
        return eof();
    if (m_c == '&' || m_c == ';')
        return fail(message);
    if (m_c != '#') {
        if (!parseName(m_ref))
            return false;
        if (atEnd())
            return eof();
        if (m_c != ';')
            return fail(message);
        // The ';' is still the current character while the entity is inserted. The next() below
        // then takes the first character of the inserted text, or the one after the ';' if there
        // was none.
        if (!processReference(context))
            return false;
        next();
        return true;
    }
    next();
    if (atEnd())
        return eof();
    const auto digit = [](char16_t c, int base) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    int base = 10;
    // Only the small x marks a hexadecimal number. At least one digit must follow, so "&#;" and
    // "&#x;" fail.
    if (m_c == 'x') {
        base = 16;
        next();
        if (atEnd())
            return eof();
    }
    if (digit(m_c, base) < 0)
        return fail(message);
    // The value, held just above 32 bits once it passes them.
    quint64 code = 0;
    for (;;) {
        const int value = digit(m_c, base);
        if (value < 0)
            break;
        // "&#65;" goes through 6 to 65. Capping the value at each step keeps an endless row of
        // digits from wrapping round to a small number; the capped value is still one too large
        // for the 32-bit test. What passes is cut to 16 bits: "&#x1F600;" adds U+F600.
        code = std::min<quint64>(code * quint64(base) + quint64(value), 0x100000000ULL);
        next();
        if (atEnd())
            return eof();
    }
    if (m_c != ';')
        return fail(message);
    // QString::toUInt() of the digits: more than 32 bits fail.
    if (code > 0xffffffffULL)
        return fail(message);
    // QChar(uint) keeps the low 16 bits.
    stringAdd(char16_t(code & 0xffff));
    // Character references are replaced at once in an entity's value too, where named ones are
    // kept. "&#60;" there stores a '<', which is read as markup when the entity is used in
    // content.
    m_charDataRead = true;
    next();
    return true;
}

// Puts the entity's text in front of the rest of the input; the following next() reads from it.
// The form decides how quotes and the edges of the text are treated.
bool XmlReader::insertEntity(int entity, quint8 form)
{
    const quint32 length = quint32(m_entities.valueLength(entity)) + (form == Padded ? 2 : 0);
    m_frames.push_back({m_entities.valueOffset(entity), length, 0, form, 0, 0});
    // Qt's guard against an entity that refers to itself: never more texts
    // open than there are entities of the more numerous kind, plus one.
    const int most = std::max(m_entities.generalCount(), m_entities.parameterCount());
    // Checked after the push, so the new text counts. With a single entity that contains a
    // reference to itself, two texts may be open, and the third insertion fails.
    if (m_frames.size() > size_t(most) + 1)
        return fail("recursive entities");
    return true;
}

bool XmlReader::processReference(Context context)
{
    // Keeps "&name;" in the entity value being read, so that "a&amp;b" is stored with all its
    // seven characters. The name must be complete for this, as a shortened one would refer to
    // something else later.
    const auto bypass = [this]() {
        // Written into an entity's value as it stands, expanded when that
        // entity is.
        if (m_keep == Keep::Value && !m_ref.whole())
            return refuse(QStringLiteral("refused: a name longer than %1 characters").arg(MaxXmlNameLength));
        stringAdd(u'&');
        for (int i = 0; i < m_ref.length; ++i)
            stringAdd(m_ref.chars[i]);
        stringAdd(u';');
        m_charDataRead = true;
        return true;
    };
    static const struct
    {
        const char *name;
        char16_t c;
    } predefined[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
    // These five come before the declared entities, so a declaration of the same name in the
    // document does not change what the reference stands for.
    for (const auto &entity : predefined) {
        if (m_ref.is(entity.name)) {
            if (context == Context::EntityValue)
                return bypass();
            stringAdd(entity.c);
            m_charDataRead = true;
            return true;
        }
    }
    // A name that is too long cannot have been declared and is not looked up by its stored
    // beginning. Not found is mapped to Parameter, since both mean that there is no general entity
    // of that name.
    const int entity = m_ref.whole() ? m_entities.find(m_ref.chars.data(), m_ref.length) : -1;
    const XmlEntities::Kind kind = entity >= 0 ? m_entities.kind(entity) : XmlEntities::Kind::Parameter;
    switch (kind) {
    case XmlEntities::Kind::General:
        if (context == Context::EntityValue)
            return bypass();
        m_charDataRead = false;
        // In an attribute value the text's quotes must not close the value, so they are disguised.
        // In content they have no meaning and the text is read as it is, tags included.
        return insertEntity(entity, context == Context::AttributeValue ? Literal : Plain);
    case XmlEntities::Kind::Parameter:
    case XmlEntities::Kind::ExternalParameter:
        // Not declared as a general entity: skipped, after the character
        // data before it.
        if (context == Context::EntityValue)
            return bypass();
        // The text before an undeclared reference is reported and a new run starts after it:
        // "a&x;b" gives the texts a and b. If x is a declared external entity, the run goes on and
        // the text is ab.
        if (context == Context::Content && m_contentCharDataRead) {
            reportText();
            stringClear(Keep::Nothing);
            m_contentCharDataRead = false;
        }
        return true;
    case XmlEntities::Kind::ExternalGeneral:
        // Never fetched; in content it is skipped, and the character data on
        // either side of it stays one run.
        if (context == Context::AttributeValue) {
            m_charDataRead = false;
            return fail("external parsed general entity reference not allowed in attribute value");
        }
        if (context == Context::EntityValue)
            return bypass();
        m_charDataRead = false;
        return true;
    case XmlEntities::Kind::Unparsed:
        m_charDataRead = false;
        return fail("unparsed entity reference in wrong context");
    }
    return true;
}

// Starts on the 'D' and reads to after the '>'. Of the declarations in brackets only entities have
// a lasting effect; the document type's name and external identifier are checked for form and
// dropped, and nothing external is loaded.
bool XmlReader::parseDoctype()
{
    enum : qint8 { Init, Doctype, Ws1, Doctype2, Ws2, Sys, Ws3, MP, MPR, PER, Mup, Ws4, MPE, Done };
    static constexpr const char *classes[] = {" ", "D", "SP", "[", "]", "%", ">"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[13][8] = {
        /*             ws   D         S/P       [   ]    %    >     other */
        /* Init     */ {X,   Doctype,  X,        X,  X,   X,   X,    X},
        /* Doctype  */ {Ws1, X,        X,        X,  X,   X,   X,    X},
        /* Ws1      */ {X,   Doctype2, Doctype2, X,  X,   X,   X,    Doctype2},
        /* Doctype2 */ {Ws2, X,        Sys,      MP, X,   X,   Done, X},
        /* Ws2      */ {X,   X,        Sys,      MP, X,   X,   Done, X},
        /* Sys      */ {Ws3, X,        X,        MP, X,   X,   Done, X},
        /* Ws3      */ {X,   X,        X,        MP, X,   X,   Done, X},
        /* MP       */ {X,   X,        X,        X,  MPE, PER, X,    Mup},
        /* MPR      */ {X,   X,        X,        X,  MPE, PER, X,    Mup},
        /* PER      */ {Ws4, X,        X,        X,  MPE, PER, X,    Mup},
        /* Mup      */ {Ws4, X,        X,        X,  MPE, PER, X,    Mup},
        /* Ws4      */ {X,   X,        X,        X,  MPE, PER, X,    Mup},
        /* MPE      */ {X,   X,        X,        X,  X,   X,   Done, X},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case MP:
            state = MPR;
            break;
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "error occurred while parsing document type definition"))
            return false;
        switch (state) {
        case Doctype:
            if (!parseString("DOCTYPE"))
                return false;
            break;
        case Ws1:
        case Ws2:
        case Ws3:
        case Ws4:
            eatWs();
            break;
        case Doctype2:
            if (!parseName(m_name))
                return false;
            break;
        case Sys:
            if (!parseExternalID(false))
                return false;
            break;
        case MP:
        case MPR:
        case MPE:
            nextEatWs();
            break;
        // The inserted text begins with its space, which this state's row accepts, and then goes
        // through this same loop as further declarations.
        case PER:
            if (!parsePEReference(Context::Dtd))
                return false;
            break;
        case Mup:
            // Qt's guard: no markup declaration once more than two internal
            // parameter entities are declared.
            if (m_entities.parameterCount() > 2)
                return fail("DTD parsing exceeded recursion limit of 2.");
            if (!parseMarkupdecl())
                return false;
            break;
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}

// Reads SYSTEM with one literal or PUBLIC with two, without keeping them. With allowPublicId the
// second literal after PUBLIC may be missing, as in a notation. Ends after the closing quote, or
// after the white space behind a public literal that stands alone.
bool XmlReader::parseExternalID(bool allowPublicId)
{
    enum : qint8 {
        Init,
        Sys,
        SysWS,
        SysSQ,
        SysSQ2,
        SysDQ,
        SysDQ2,
        Pub,
        PubWS,
        PubSQ,
        PubSQ2,
        PubDQ,
        PubDQ2,
        PubE,
        PubWS2,
        PDone,
        Done
    };
    static constexpr const char *classes[] = {"\'", "\"", "S", "P", " "};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[15][6] = {
        /*           '       "       S       P       ws      other */
        /* Init   */ {X,      X,      Sys,    Pub,    X,      X},
        /* Sys    */ {X,      X,      X,      X,      SysWS,  X},
        /* SysWS  */ {SysSQ,  SysDQ,  X,      X,      X,      X},
        /* SysSQ  */ {Done,   SysSQ2, SysSQ2, SysSQ2, SysSQ2, SysSQ2},
        /* SysSQ2 */ {Done,   SysSQ2, SysSQ2, SysSQ2, SysSQ2, SysSQ2},
        /* SysDQ  */ {SysDQ2, Done,   SysDQ2, SysDQ2, SysDQ2, SysDQ2},
        /* SysDQ2 */ {SysDQ2, Done,   SysDQ2, SysDQ2, SysDQ2, SysDQ2},
        /* Pub    */ {X,      X,      X,      X,      PubWS,  X},
        /* PubWS  */ {PubSQ,  PubDQ,  X,      X,      X,      X},
        /* PubSQ  */ {PubE,   X,      PubSQ2, PubSQ2, PubSQ2, PubSQ2},
        /* PubSQ2 */ {PubE,   X,      PubSQ2, PubSQ2, PubSQ2, PubSQ2},
        /* PubDQ  */ {X,      PubE,   PubDQ2, PubDQ2, PubDQ2, PubDQ2},
        /* PubDQ2 */ {X,      PubE,   PubDQ2, PubDQ2, PubDQ2, PubDQ2},
        /* PubE   */ {PDone,  PDone,  PDone,  PDone,  PubWS2, PDone},
        /* PubWS2 */ {SysSQ,  SysDQ,  PDone,  PDone,  PDone,  PDone},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        switch (state) {
        // Something other than a quote followed the public literal. That character has not been
        // consumed and belongs to the caller, for instance the '>' of a notation declaration.
        case PDone:
            if (allowPublicId)
                return true;
            return fail("unexpected character");
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case Sys:
            if (!parseString("SYSTEM"))
                return false;
            break;
        case Pub:
            if (!parseString("PUBLIC"))
                return false;
            break;
        case SysWS:
        case PubWS:
        case PubWS2:
            eatWs();
            break;
        case SysSQ:
        case SysDQ:
        case PubSQ:
        case PubDQ:
            stringClear(Keep::Nothing);
            next();
            break;
        case SysSQ2:
        case SysDQ2:
        case PubSQ2:
        case PubDQ2:
        // The closing quote is passed here, for a public literal in PubE and for a system one in
        // Done. Up to it a system literal may hold the other quote, a public one may not.
        case PubE:
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}

// Finds out the kind of declaration with as few characters as possible and calls its function on
// the deciding letter. After "<!E" that is the L or N, so parseElementDecl() goes on with "LEMENT"
// and parseEntityDecl() with "NTITY", while the others match their whole keyword.
bool XmlReader::parseMarkupdecl()
{
    enum : qint8 { Init, Lt, Em, CE, Qm, Dash, CA, CEL, CEN, CN, Done };
    static constexpr const char *classes[] = {"<", "?", "!", "-", "A", "E", "L", "N"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[4][9] = {
        /*         <   ?   !   -     A   E   L    N    other */
        /* Init */ {Lt, X,  X,  X,    X,  X,  X,   X,   X},
        /* Lt   */ {X,  Qm, Em, X,    X,  X,  X,   X,   X},
        /* Em   */ {X,  X,  X,  Dash, CA, CE, X,   CN,  X},
        /* CE   */ {X,  X,  X,  X,    X,  X,  CEL, CEN, X},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case Qm:
        case Dash:
        case CA:
        case CEL:
        case CEN:
        case CN:
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "letter is expected"))
            return false;
        switch (state) {
        case Lt:
        case Em:
        case CE:
            next();
            break;
        case Qm:
            if (!parsePI(false))
                return false;
            break;
        case Dash:
            if (!parseComment())
                return false;
            break;
        case CA:
            if (!parseAttlistDecl())
                return false;
            break;
        case CEL:
            if (!parseElementDecl())
                return false;
            break;
        case CEN:
            if (!parseEntityDecl())
                return false;
            break;
        case CN:
            if (!parseNotationDecl())
                return false;
            break;
        default:
            break;
        }
    }
}

// Starts on the '%' and puts the parameter entity's text in front of the input. A name that is not
// an internal parameter entity is passed over without an error, and so is one that belongs to a
// general entity.
bool XmlReader::parsePEReference(Context context)
{
    constexpr const char *message = "letter is expected";
    if (atEnd())
        return eof();
    if (m_c != '%')
        return fail(message);
    next();
    if (atEnd())
        return eof();
    if (m_c == ';' || m_c == '%')
        return fail(message);
    if (!parseName(m_ref))
        return false;
    // Only internal parameter entities are read; any other name is skipped.
    const int entity = m_ref.whole() ? m_entities.find(m_ref.chars.data(), m_ref.length) : -1;
    if (entity >= 0 && m_entities.kind(entity) == XmlEntities::Kind::Parameter) {
        // Inserted before the ';' is checked, which works because m_c still holds it: the text is
        // not touched until next() below. In an entity's value the text is taken without added
        // spaces but with its quotes disguised.
        if (!insertEntity(entity, context == Context::EntityValue ? Literal : Padded))
            return false;
    }
    if (atEnd())
        return eof();
    if (m_c != ';')
        return fail(message);
    next();
    return true;
}

// Reads from the 'A' to after the '>'. The element's name, the attributes and their defaults are
// checked but not stored, so a default value does not show up anywhere later.
bool XmlReader::parseAttlistDecl()
{
    enum : qint8 {
        Init,
        Attlist,
        Ws,
        Name,
        Ws1,
        Attdef,
        Ws2,
        Atttype,
        Ws3,
        DDecH,
        DefReq,
        DefImp,
        DefFix,
        Attval,
        Ws4,
        Done
    };
    static constexpr const char *classes[] = {" ", ">", "#", "A", "I", "F", "R"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[15][8] = {
        /*            ws   >        #        A        I        F        R        other */
        /* Init    */ {X,   X,       X,       Attlist, X,       X,       X,       X},
        /* Attlist */ {Ws,  X,       X,       X,       X,       X,       X,       X},
        /* Ws      */ {X,   X,       X,       Name,    Name,    Name,    Name,    Name},
        /* Name    */ {Ws1, Done,    Attdef,  Attdef,  Attdef,  Attdef,  Attdef,  Attdef},
        /* Ws1     */ {X,   Done,    Attdef,  Attdef,  Attdef,  Attdef,  Attdef,  Attdef},
        /* Attdef  */ {Ws2, X,       X,       X,       X,       X,       X,       X},
        /* Ws2     */ {X,   Atttype, Atttype, Atttype, Atttype, Atttype, Atttype, Atttype},
        /* Atttype */ {Ws3, X,       X,       X,       X,       X,       X,       X},
        /* Ws3     */ {X,   Attval,  DDecH,   Attval,  Attval,  Attval,  Attval,  Attval},
        /* DDecH   */ {X,   X,       X,       X,       DefImp,  DefFix,  DefReq,  X},
        /* DefReq  */ {Ws4, Ws4,     X,       X,       X,       X,       X,       X},
        /* DefImp  */ {Ws4, Ws4,     X,       X,       X,       X,       X,       X},
        /* DefFix  */ {Ws3, X,       X,       X,       X,       X,       X,       X},
        /* Attval  */ {Ws4, Ws4,     X,       X,       X,       X,       X,       X},
        /* Ws4     */ {X,   Done,    Attdef,  Attdef,  Attdef,  Attdef,  Attdef,  Attdef},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        if (state == Done)
            return true;
        if (!advance(state, table, inputOf, "letter is expected"))
            return false;
        switch (state) {
        case Attlist:
            if (!parseString("ATTLIST"))
                return false;
            break;
        case Ws:
        case Ws1:
        case Ws2:
        case Ws3:
        // Also entered on a '>' that follows a default without white space. Then there is nothing
        // to skip and this state's row ends the declaration.
        case Ws4:
            eatWs();
            break;
        case Name:
        case Attdef:
            if (!parseName(m_name))
                return false;
            break;
        case Atttype:
            if (!parseAttType())
                return false;
            break;
        case DDecH:
        case Done:
            next();
            break;
        case DefReq:
            if (!parseString("REQUIRED"))
                return false;
            break;
        case DefImp:
            if (!parseString("IMPLIED"))
                return false;
            break;
        case DefFix:
            if (!parseString("FIXED"))
                return false;
            break;
        // The default goes through the same function as a value in a tag, so an entity it refers
        // to is expanded now, and a '<' or a reference to an external entity fails at the
        // declaration.
        case Attval:
            if (!parseAttValue(Keep::Nothing))
                return false;
            break;
        default:
            break;
        }
    }
}

// Recognises the type letter by letter, because several share a beginning. IDREFS is read as "ID",
// then "REF" after an R, then the S. A state whose row leads to Done for any character means that
// a type is complete; that character is left for the caller.
bool XmlReader::parseAttType()
{
    enum : qint8 {
        Init,
        ST,
        TTI,
        TTI2,
        TTI3,
        TTE,
        TTEY,
        TTEI,
        N,
        TTNM,
        TTNM2,
        NO,
        NO2,
        NO3,
        NOName,
        NO4,
        EN,
        ENNmt,
        EN2,
        ADone,
        Done
    };
    static constexpr const char *classes[] = {" ", "(", ")", "|", "C", "E", "I", "M", "N", "O", "R", "S", "Y"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    constexpr qint8 D = Done;
    // clang-format off
    static constexpr qint8 table[19][14] = {
        /*           ws      (       )       |       C       E       I       M       N       O       R       S       Y       other */
        /* Init   */ {X,      EN,     X,      X,      ST,     TTE,    TTI,    X,      N,      X,      X,      X,      X,      X},
        /* ST     */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D},
        /* TTI    */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      TTI2,   D,      D,      D},
        /* TTI2   */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      TTI3,   D,      D},
        /* TTI3   */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D},
        /* TTE    */ {X,      X,      X,      X,      X,      X,      TTEI,   X,      X,      X,      X,      X,      TTEY,   X},
        /* TTEY   */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D},
        /* TTEI   */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D},
        /* N      */ {X,      X,      X,      X,      X,      X,      X,      TTNM,   X,      NO,     X,      X,      X,      X},
        /* TTNM   */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      TTNM2,  D,      D},
        /* TTNM2  */ {D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D,      D},
        /* NO     */ {NO2,    X,      X,      X,      X,      X,      X,      X,      X,      X,      X,      X,      X,      X},
        /* NO2    */ {X,      NO3,    X,      X,      X,      X,      X,      X,      X,      X,      X,      X,      X,      X},
        /* NO3    */ {NOName, NOName, NOName, NOName, NOName, NOName, NOName, NOName, NOName, NOName, NOName, NOName, NOName, NOName},
        /* NOName */ {NO4,    X,      ADone,  NO3,    X,      X,      X,      X,      X,      X,      X,      X,      X,      X},
        /* NO4    */ {X,      X,      ADone,  NO3,    X,      X,      X,      X,      X,      X,      X,      X,      X,      X},
        /* EN     */ {X,      X,      ENNmt,  X,      ENNmt,  ENNmt,  ENNmt,  ENNmt,  ENNmt,  ENNmt,  ENNmt,  ENNmt,  ENNmt,  ENNmt},
        /* ENNmt  */ {EN2,    X,      ADone,  EN,     X,      X,      X,      X,      X,      X,      X,      X,      X,      X},
        /* EN2    */ {X,      X,      ADone,  EN,     X,      X,      X,      X,      X,      X,      X,      X,      X,      X},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case ADone:
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "letter is expected"))
            return false;
        // Set by states that have to match a fixed rest of a keyword; the others act by
        // themselves. The text starts with the current character, so after the N of NMTOKEN has
        // been passed the rest is "MTOKEN".
        const char *literal = nullptr;
        switch (state) {
        case ST:
            literal = "CDATA";
            break;
        case TTI:
            literal = "ID";
            break;
        case TTI2:
            literal = "REF";
            break;
        case TTE:
            literal = "ENTIT";
            break;
        case TTEI:
            literal = "IES";
            break;
        case TTNM:
            literal = "MTOKEN";
            break;
        case NO:
            literal = "OTATION";
            break;
        case TTI3:
        case TTEY:
        case N:
        case TTNM2:
        case ADone:
            next();
            break;
        case NO2:
        case NO4:
        case EN2:
            eatWs();
            break;
        // Both the opening bracket and a '|' lead here, and after either one an entry must follow.
        // An empty list, or a '|' before the closing bracket, is thus rejected.
        case NO3:
        case EN:
            nextEatWs();
            break;
        case NOName:
            if (!parseName(m_name))
                return false;
            break;
        case ENNmt:
            if (!parseNmtoken())
                return false;
            break;
        default:
            break;
        }
        if (literal && !parseString(literal))
            return false;
    }
}

// Reads from the 'L' to after the '>', and keeps nothing of the content model. In a mixed model
// with names the '*' after the bracket is required, as in (#PCDATA|a)*; after (#PCDATA) alone it
// may be missing.
bool XmlReader::parseElementDecl()
{
    enum : qint8 {
        Init,
        Elem,
        Ws1,
        Nam,
        Ws2,
        Empty,
        Any,
        Cont,
        Mix,
        Mix2,
        Mix3,
        MixN1,
        MixN2,
        MixN3,
        MixN4,
        Cp,
        Cp2,
        WsD,
        Done
    };
    static constexpr const char *classes[] = {" ", ">", "|", "(", ")", "#", "?", "*", "+", "A", "E", "L"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[18][13] = {
        /*          ws     >     |      (     )      #    ?    *    +    A      E      L      other */
        /* Init  */ {X,     X,    X,     X,    X,     X,   X,   X,   X,   X,     X,     Elem,  X},
        /* Elem  */ {Ws1,   X,    X,     X,    X,     X,   X,   X,   X,   X,     X,     X,     X},
        /* Ws1   */ {X,     X,    X,     X,    X,     X,   X,   X,   X,   Nam,   Nam,   Nam,   Nam},
        /* Nam   */ {Ws2,   X,    X,     X,    X,     X,   X,   X,   X,   X,     X,     X,     X},
        /* Ws2   */ {X,     X,    X,     Cont, X,     X,   X,   X,   X,   Any,   Empty, X,     X},
        /* Empty */ {WsD,   Done, X,     X,    X,     X,   X,   X,   X,   X,     X,     X,     X},
        /* Any   */ {WsD,   Done, X,     X,    X,     X,   X,   X,   X,   X,     X,     X,     X},
        /* Cont  */ {X,     X,    X,     Cp,   Cp,    Mix, X,   X,   X,   Cp,    Cp,    Cp,    Cp},
        /* Mix   */ {Mix2,  X,    MixN1, X,    Mix3,  X,   X,   X,   X,   X,     X,     X,     X},
        /* Mix2  */ {X,     X,    MixN1, X,    Mix3,  X,   X,   X,   X,   X,     X,     X,     X},
        /* Mix3  */ {WsD,   Done, X,     X,    X,     X,   X,   WsD, X,   X,     X,     X,     X},
        /* MixN1 */ {X,     X,    X,     X,    X,     X,   X,   X,   X,   MixN2, MixN2, MixN2, MixN2},
        /* MixN2 */ {MixN3, X,    MixN1, X,    MixN4, X,   X,   X,   X,   X,     X,     X,     X},
        /* MixN3 */ {X,     X,    MixN1, X,    MixN4, X,   X,   X,   X,   X,     X,     X,     X},
        /* MixN4 */ {X,     X,    X,     X,    X,     X,   X,   WsD, X,   X,     X,     X,     X},
        /* Cp    */ {WsD,   Done, X,     X,    X,     X,   Cp2, Cp2, Cp2, X,     X,     X,     X},
        /* Cp2   */ {WsD,   Done, X,     X,    X,     X,   X,   X,   X,   X,     X,     X,     X},
        /* WsD   */ {X,     Done, X,     X,    X,     X,   X,   X,   X,   X,     X,     X,     X},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        if (state == Done)
            return true;
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case Elem:
            if (!parseString("LEMENT"))
                return false;
            break;
        case Ws1:
        case Ws2:
        case Mix2:
        case MixN3:
            eatWs();
            break;
        case Nam:
        case MixN2:
            if (!parseName(m_name))
                return false;
            break;
        case Empty:
            if (!parseString("EMPTY"))
                return false;
            break;
        case Any:
            if (!parseString("ANY"))
                return false;
            break;
        case Cont:
        case MixN1:
        // Steps over the current character as well, which is either the first white space or the
        // '*'. After that, only the '>' is accepted.
        case WsD:
            nextEatWs();
            break;
        case Mix:
            if (!parseString("#PCDATA"))
                return false;
            break;
        case Mix3:
        case MixN4:
        case Cp2:
        case Done:
            next();
            break;
        // The first bracket and the white space after it are already consumed, so parseChoiceSeq()
        // begins inside it and returns after its closing bracket. A '?', '*' or '+' for the whole
        // model is read here.
        case Cp:
            if (!parseChoiceSeq())
                return false;
            break;
        default:
            break;
        }
    }
}

// Qt's parseChoiceSeq() calls itself for each bracket; here each open
// bracket is a state on a stack.
bool XmlReader::parseChoiceSeq()
{
    enum : qint8 { Init, Ws1, CoS, Ws2, More, Name, Done };
    static constexpr const char *classes[] = {" ", "(", ")", "?", "*", "+", "|", ","};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[6][9] = {
        /*         ws   (    )     ?    *    +    |     ,     other */
        /* Init */ {X,   Ws1, X,    X,   X,   X,   X,    X,    Name},
        /* Ws1  */ {X,   CoS, X,    X,   X,   X,   X,    X,    CoS},
        /* CoS  */ {Ws2, X,   Done, Ws2, Ws2, Ws2, More, More, X},
        /* Ws2  */ {X,   X,   Done, X,   X,   X,   More, More, X},
        /* More */ {X,   Ws1, X,    X,   X,   X,   X,    X,    Name},
        /* Name */ {Ws2, X,   Done, Ws2, Ws2, Ws2, More, More, X},
    };
    // clang-format on
    m_brackets.clear();
    // The first entry is the bracket that the caller has opened. The stack is a member, so its
    // storage can serve the next declaration.
    m_brackets.push_back(Init);
    for (;;) {
        // Refers into the stack and is fetched anew on each turn: the push below can move the
        // storage, after which it must not be used.
        qint8 &state = m_brackets.back();
        switch (state) {
        // A closed bracket gives way to the one around it, which stands in CoS and expects a
        // modifier, a separator or its own end. For (a,(b|c)) the inner one ends at the first ')'
        // and the outer one at the second.
        case Done:
            m_brackets.pop_back();
            if (m_brackets.empty())
                return true;
            continue;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case Ws1:
        case Ws2:
        // Separators are not compared with each other: '|' and ',' lead to the same state and may
        // be mixed within one bracket. After one, a name or another bracket has to follow.
        case More:
            nextEatWs();
            break;
        case CoS:
            if (m_brackets.size() >= MaxXmlDepth)
                return refuse(QStringLiteral("refused: content model brackets nested deeper than %1").arg(MaxXmlDepth));
            // The '(' has been passed before; the new entry starts on the first character inside
            // it, and the outer bracket waits in its present state.
            m_brackets.push_back(Init);
            break;
        case Name:
            if (!parseName(m_name))
                return false;
            break;
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}

// Reads from the 'N' to after the '>'. The name is not remembered, and so the notation that an
// unparsed entity names is not compared with those declared. A name without an identifier is
// accepted too.
bool XmlReader::parseNotationDecl()
{
    enum : qint8 { Init, Not, Ws1, Nam, Ws2, ExtID, ExtIDR, Ws3, Done };
    static constexpr const char *classes[] = {" ", ">", "N"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[8][4] = {
        /*           ws   >     N      other */
        /* Init   */ {X,   X,    Not,   X},
        /* Not    */ {Ws1, X,    X,     X},
        /* Ws1    */ {X,   X,    Nam,   Nam},
        /* Nam    */ {Ws2, Done, X,     X},
        /* Ws2    */ {X,   Done, ExtID, ExtID},
        /* ExtID  */ {Ws3, Done, X,     X},
        /* ExtIDR */ {Ws3, Done, X,     X},
        /* Ws3    */ {X,   Done, X,     X},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case ExtID:
            state = ExtIDR;
            break;
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "unexpected character"))
            return false;
        switch (state) {
        case Not:
            if (!parseString("NOTATION"))
                return false;
            break;
        case Ws1:
        case Ws2:
        case Ws3:
            eatWs();
            break;
        case Nam:
            if (!parseName(m_name))
                return false;
            break;
        case ExtID:
        case ExtIDR:
            if (!parseExternalID(true))
                return false;
            break;
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}

// The first declaration of a name binds, whatever kind the later ones are.
bool XmlReader::declareEntity(XmlEntities::Kind kind)
{
    // The last of three steps: begin() when the name is read, append() for each character of a
    // value, and add() once the declaration has shown the kind. The store refuses when a limit is
    // reached, which ends the reading.
    return m_entities.add(kind) || refuse(m_entities.refusal());
}

// Starts on the N after "<!E". Most work is done when a state is met again at the top of the loop,
// after its part has been read successfully: there the entity is added, with the kind that the
// path through the table implies.
bool XmlReader::parseEntityDecl()
{
    enum : qint8 {
        Init,
        Ent,
        Ws1,
        Name,
        Ws2,
        EValue,
        EValueR,
        ExtID,
        Ws3,
        Ndata,
        Ws4,
        NNam,
        NNamR,
        PEDec,
        Ws6,
        PENam,
        Ws7,
        PEVal,
        PEValR,
        PEEID,
        PEEIDR,
        WsE,
        Done,
        EDDone
    };
    static constexpr const char *classes[] = {" ", "%", "\"\'", ">", "N"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[22][6] = {
        /*            ws   %      quote   >       N      other */
        /* Init    */ {X,   X,     X,      X,      Ent,   X},
        /* Ent     */ {Ws1, X,     X,      X,      X,     X},
        /* Ws1     */ {X,   PEDec, X,      X,      Name,  Name},
        /* Name    */ {Ws2, X,     X,      X,      X,     X},
        /* Ws2     */ {X,   X,     EValue, X,      X,     ExtID},
        /* EValue  */ {WsE, X,     X,      Done,   X,     X},
        /* EValueR */ {WsE, X,     X,      Done,   X,     X},
        /* ExtID   */ {Ws3, X,     X,      EDDone, X,     X},
        /* Ws3     */ {X,   X,     X,      EDDone, Ndata, X},
        /* Ndata   */ {Ws4, X,     X,      X,      X,     X},
        /* Ws4     */ {X,   X,     X,      X,      NNam,  NNam},
        /* NNam    */ {WsE, X,     X,      Done,   X,     X},
        /* NNamR   */ {WsE, X,     X,      Done,   X,     X},
        /* PEDec   */ {Ws6, X,     X,      X,      X,     X},
        /* Ws6     */ {X,   X,     X,      X,      PENam, PENam},
        /* PENam   */ {Ws7, X,     X,      X,      X,     X},
        /* Ws7     */ {X,   X,     PEVal,  X,      X,     PEEID},
        /* PEVal   */ {WsE, X,     X,      Done,   X,     X},
        /* PEValR  */ {WsE, X,     X,      Done,   X,     X},
        /* PEEID   */ {WsE, X,     X,      Done,   X,     X},
        /* PEEIDR  */ {WsE, X,     X,      Done,   X,     X},
        /* WsE     */ {X,   X,     X,      Done,   X,     X},
    };
    // clang-format on
    // Whether the name just read is new; then it is declared as it goes, its
    // value kept as it is read.
    bool fresh = false;
    const auto startName = [this, &fresh]() {
        // A name that is already known, as either kind of entity, makes this a repeated
        // declaration: it is read and checked to its end but not stored. A name that is too long
        // skips the lookup, which would compare only its beginning, and is refused below.
        fresh = m_name.whole() ? m_entities.find(m_name.chars.data(), m_name.length) < 0 : true;
        if (!fresh)
            return true;
        if (!m_name.whole())
            return refuse(QStringLiteral("refused: a name longer than %1 characters").arg(MaxXmlNameLength));
        return m_entities.begin(m_name.chars.data(), m_name.length) || refuse(m_entities.refusal());
    };
    qint8 state = Init;
    for (;;) {
        switch (state) {
        case EValue:
            if (fresh) {
                // Qt judges the general entity declared before this one now.
                if (m_entities.lastTooLarge())
                    return failWith(m_entities.lastTooLargeMessage());
                if (!declareEntity(XmlEntities::Kind::General))
                    return false;
            }
            state = EValueR;
            break;
        // The name of the notation has been read and is dropped. What matters is that the entity
        // now has its kind, which makes every reference to it an error, except in an entity's
        // value.
        case NNam:
            if (fresh && !declareEntity(XmlEntities::Kind::Unparsed))
                return false;
            state = NNamR;
            break;
        case PEVal:
            if (fresh && !declareEntity(XmlEntities::Kind::Parameter))
                return false;
            state = PEValR;
            break;
        case PEEID:
            if (fresh && !declareEntity(XmlEntities::Kind::ExternalParameter))
                return false;
            state = PEEIDR;
            break;
        // Whether an external entity is a parsed one is known only at the '>', as NDATA could
        // still have come after the identifier. So it is added here and not after the identifier.
        case EDDone:
            if (fresh && !declareEntity(XmlEntities::Kind::ExternalGeneral))
                return false;
            return true;
        case Done:
            return true;
        default:
            break;
        }
        if (!advance(state, table, inputOf, "letter is expected"))
            return false;
        switch (state) {
        case Ent:
            if (!parseString("NTITY"))
                return false;
            break;
        case Ws1:
        case Ws2:
        case Ws3:
        case Ws4:
        case Ws6:
        case Ws7:
        case WsE:
            eatWs();
            break;
        case Name:
        case PENam:
            if (!parseName(m_name) || !startName())
                return false;
            break;
        case EValue:
        case EValueR:
        case PEVal:
        case PEValR:
            // A repeated declaration must not append to the store, where no entity has been begun
            // for it. Its value still has to be read for its end to be found, and the references
            // in it are followed.
            if (!parseEntityValue(fresh && (state == EValue || state == PEVal) ? Keep::Value : Keep::Nothing))
                return false;
            break;
        case ExtID:
        case PEEID:
        case PEEIDR:
            if (!parseExternalID(false))
                return false;
            break;
        case Ndata:
            if (!parseString("NDATA"))
                return false;
            break;
        case NNam:
        case NNamR:
            if (!parseName(m_ref))
                return false;
            break;
        case PEDec:
        case EDDone:
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}

// Reads a quoted value and stores it expanded half way: parameter entities and character
// references are replaced now, named references stay as they are written until the entity is used.
bool XmlReader::parseEntityValue(Keep keep)
{
    enum : qint8 { Init, Dq, DqC, DqPER, DqRef, Sq, SqC, SqPER, SqRef, Done };
    static constexpr const char *classes[] = {"\"", "\'", "&", "%"};

    static constexpr InputClasses<std::size(classes)> inputOf(classes);
    // clang-format off
    static constexpr qint8 table[9][5] = {
        /*          "     '     &      %      other */
        /* Init  */ {Dq,   Sq,   X,     X,     X},
        /* Dq    */ {Done, DqC,  DqRef, DqPER, DqC},
        /* DqC   */ {Done, DqC,  DqRef, DqPER, DqC},
        /* DqPER */ {Done, DqC,  DqRef, DqPER, DqC},
        /* DqRef */ {Done, DqC,  DqRef, DqPER, DqC},
        /* Sq    */ {SqC,  Done, SqRef, SqPER, SqC},
        /* SqC   */ {SqC,  Done, SqRef, SqPER, SqC},
        /* SqPER */ {SqC,  Done, SqRef, SqPER, SqC},
        /* SqRef */ {SqC,  Done, SqRef, SqPER, SqC},
    };
    // clang-format on
    qint8 state = Init;
    for (;;) {
        if (state == Done)
            return true;
        if (!advance(state, table, inputOf, "letter is expected"))
            return false;
        switch (state) {
        case Dq:
        case Sq:
            stringClear(keep);
            next();
            break;
        case DqC:
        case SqC:
            stringAdd(m_c);
            next();
            break;
        // The inserted text is read by this same loop. If p holds 1"2, then "x%p;y" is stored as
        // x1&quot;2y: the disguised quote arrives as a reference, which the entity value context
        // keeps, and does not end the value.
        case DqPER:
        case SqPER:
            if (!parsePEReference(Context::EntityValue))
                return false;
            break;
        case DqRef:
        case SqRef:
            if (!parseReference(Context::EntityValue))
                return false;
            break;
        case Done:
            next();
            break;
        default:
            break;
        }
    }
}
