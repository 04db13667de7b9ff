#ifndef XMLREADER_P_H
#define XMLREADER_P_H

#include "xmlentities_p.h"

#include <QtCore/QString>
#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <vector>

namespace VellPublicPrivate
{

class XmlInput;

// What a reading reports besides whether the document is well-formed: the
// elements, and the character data that the handler asks for, as Qt 5's DOM
// would keep it in text nodes and CDATA sections.
class XmlHandler
{
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(const char16_t *name, int length) = 0;
    virtual void endElement() = 0;
    // Whether the character data from here on is wanted; asked after each
    // start and end of an element.
    virtual bool wantsText() const = 0;
    // A piece of wanted text, whole as the DOM keeps it: its first
    // characters (at most TextHead) and its length.
    virtual void text(const char16_t *head, int headLength, qint64 length) = 0;
};

// Reads an XML document as Qt 5.15's QXmlSimpleReader reads it for
// QDomDocument::setContent() without namespace processing: the same
// documents are well-formed, with the same error at the same line and
// column; internal entities are expanded where Qt expands them and external
// ones never fetched. It reads its input once and keeps no tree, only what
// the bounds of xmlbounds_p.h allow: the open elements' names, the declared
// entities and a few fixed buffers. Nothing recurses: open elements and
// content-model brackets live on stacks of its own.
class XmlReader
{
public:
    static constexpr int TextHead = 64;

    enum class Result { WellFormed, Malformed, Refused };

    XmlReader(XmlInput &input, XmlHandler &handler);

    Result read();

    // For a malformed document, Qt's message, line and column (from 1).
    const QString &errorMessage() const { return m_error; }
    int errorLine() const { return m_errorLine; }
    int errorColumn() const { return m_errorColumn; }
    // For a refused one, which bound and its figure.
    const QString &refusal() const { return m_refusal; }

private:
    enum class Context : quint8 { Content, AttributeValue, EntityValue, Dtd };
    // What the shared string of Qt's reader keeps here.
    enum class Keep : quint8 { Nothing, Small, Value, Text };
    // What a level's machine asks of the stack: to call the other one, that
    // it returned or failed, or that the document element's end tag, read
    // whole, closed it.
    enum class Step : quint8 { Call, Return, Fail, Close };
    enum class Tag : quint8 { None, Open, Close, Empty, Fail };

    // A replacement text being read: an internal entity's value, a
    // parameter entity's with a space on either side, or a value read inside
    // a literal, whose quotes read as &quot; and &apos;.
    struct Frame
    {
        quint32 offset;
        quint32 length;
        quint32 pos;
        quint8 form;
        quint8 pending;
        char16_t quote;
    };

    struct Level
    {
        qint8 element;
        qint8 content;
        bool inContent;
    };

    // A name as parseName() reads it: at most MaxXmlNameLength characters
    // kept, the length saturated just beyond.
    struct NameBuffer
    {
        // Its size is what it can take before it grows: none until the
        // first character comes.
        QVarLengthArray<char16_t, 256> chars;
        int length = 0;
        void clear() { length = 0; }
        void add(char16_t c)
        {
            if (length < chars.size())
                chars[length++] = c;
            else
                grow(c);
        }
        void append(const char16_t *run, int count)
        {
            if (length + count <= chars.size()) {
                std::copy(run, run + count, chars.data() + length);
                length += count;
            } else {
                for (int i = 0; i < count; ++i)
                    add(run[i]);
            }
        }
        void grow(char16_t c);
        bool whole() const;
        bool is(const char *latin1) const;
    };

    bool atEnd() const { return m_c >= 0xfffe; }
    void next();
    void nextFromFrames();
    // How many of the characters after the current one, read from the
    // document itself, satisfy @p plain; and moving over that many, as
    // next() would.
    template<typename Plain> int plainAhead(Plain plain) const;
    void moveAhead(int count);
    // The same for characters of which no line ends, none of them a CR or
    // LF left behind.
    void moveAlongLine(int count);
    void addAhead(int count);
    char16_t takeFromFrame(Frame &frame);
    // Where a reading ends early: out of the way of the paths that go on.
    Q_DECL_COLD_FUNCTION bool fail(const char *message);
    Q_DECL_COLD_FUNCTION bool failWith(const QString &message);
    Q_DECL_COLD_FUNCTION bool eof() { return fail("unexpected end of file"); }
    Q_DECL_COLD_FUNCTION bool refuse(const QString &why);
    // A step of a production's machine from @p state: in its error state it
    // fails with the production's @p message, at the end of the input with
    // the end-of-file one; else @p state becomes @p table's entry for the
    // current character's input class, as @p inputOf gives it.
    template<typename Inputs, size_t Rows, size_t Columns>
    bool advance(qint8 &state, const qint8 (&table)[Rows][Columns], const Inputs &inputOf, const char *message);

    void stringClear(Keep keep);
    void stringAdd(char16_t c)
    {
        if (m_keep != Keep::Nothing)
            keep(c);
    }
    void keep(char16_t c);
    bool reportText();

    bool eatWs();
    bool nextEatWs()
    {
        next();
        return eatWs();
    }
    bool parseString(const char *s);
    bool parseName(NameBuffer &buffer);
    bool parseNmtoken();

    bool parseDocument();
    bool parseProlog();
    bool parseElementTree();
    bool roomForName(int length);
    bool pushName(const char16_t *name, int length);
    bool pushName(char16_t first, const char16_t *rest, int count);
    void popName();
    Tag tagAtOnce();
    Step runElement(Level &level);
    Step runContent(Level &level);
    bool parseMisc();
    bool parsePI(bool xmlDeclaration);
    bool declarationAtOnce();
    bool parseComment();
    bool parseAttribute(Keep keep);
    bool parseAttValue(Keep keep);
    bool parseReference(Context context);
    bool processReference(Context context);
    bool insertEntity(int entity, quint8 form);

    bool parseDoctype();
    bool parseExternalID(bool allowPublicId);
    bool parseMarkupdecl();
    bool parsePEReference(Context context);
    bool parseAttlistDecl();
    bool parseAttType();
    bool parseElementDecl();
    bool parseChoiceSeq();
    bool parseNotationDecl();
    bool parseEntityDecl();
    bool parseEntityValue(Keep keep);
    bool declareEntity(XmlEntities::Kind kind);

    XmlInput &m_input;
    XmlHandler &m_handler;
    XmlEntities m_entities;

    char16_t m_c = 0xfffe;
    int m_line = 0;
    int m_column = -1;
    std::vector<Frame> m_frames;
    qint64 m_expanded = 0;
    bool m_stopped = false;

    NameBuffer m_name;
    NameBuffer m_ref;

    Keep m_keep = Keep::Nothing;
    char16_t m_small[8];
    int m_smallLength = 0;
    qint64 m_runLength = 0;
    bool m_runSpace = true;
    char16_t m_runHead[TextHead];
    int m_runHeadLength = 0;

    bool m_contentCharDataRead = false;
    bool m_charDataRead = false;
    bool m_collect = false;
    enum class Standalone : quint8 { Unknown, Yes, No } m_standalone = Standalone::Unknown;

    QVarLengthArray<Level, 64> m_levels;
    QVarLengthArray<char16_t, 1024> m_openNames;
    QVarLengthArray<quint32, 64> m_openStarts;
    QVarLengthArray<qint8, 64> m_brackets;

    QString m_error;
    int m_errorLine = 0;
    int m_errorColumn = 0;
    QString m_refusal;
};

} // namespace VellPublicPrivate

#endif // XMLREADER_P_H
