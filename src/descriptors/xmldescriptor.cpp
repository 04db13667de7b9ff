#include "descriptorfile_p.h"

#include "vellpublic_p.h"
#include "xmlbounds_p.h"

#include <QtCore/QHash>

#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <algorithm>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace
{

using namespace VellPublicPrivate;

// Characters of the product name kept for the comparison and the reason.
constexpr int KeptCharacters = 64;

// What the reader does, counted as it does it; the first bound passed ends
// the reading with its reason.
class Bounds
{
public:
    bool refused() const { return !m_refusal.isEmpty(); }
    const QString &refusal() const { return m_refusal; }
    bool refuse(const QString &why)
    {
        if (m_refusal.isEmpty())
            m_refusal = why;
        return false;
    }

    // The decoded characters @p chunk, before the reader reads them.
    bool scan(const QString &chunk);
    // The reader reports the start of the internal subset before it reads
    // the first declaration, and the document element after the last.
    void setInSubset(bool inSubset) { m_inSubset = inSubset; }
    void endProlog() { m_inProlog = false; }
    bool declared(const QString &name, const QString &value);
    bool inserted(const QString &name);
    bool entered(int depth)
    {
        return depth <= MaxXmlDepth
            || refuse(QStringLiteral("refused: elements nested deeper than %1 levels").arg(MaxXmlDepth));
    }

private:
    struct Entity
    {
        qint64 inserted;
        qint64 ampersands;
        qint64 brackets;
    };
    bool addBrackets(qint64 brackets)
    {
        m_brackets += brackets;
        return m_brackets <= MaxXmlBrackets
            || refuse(QStringLiteral("refused: content model brackets nested deeper than %1").arg(MaxXmlBrackets));
    }
    bool scanProlog(const QString &chunk);
    // Adds what the reader reads towards the next declaration.
    bool addSubsetText(qint64 ampersands, qint64 characters);

    QString m_refusal;
    bool m_inSubset = false;
    bool m_inProlog = true;
    // Entities by name: a general and a parameter entity never share one.
    QHash<QString, Entity> m_entities;
    qint64 m_inserted = 0;
    // Where the text read so far ends: in a start tag, with this many
    // attributes, or not.
    enum class Tag { Outside, AfterLess, InTag, InQuote };
    Tag m_tag = Tag::Outside;
    ushort m_quote = 0;
    qint64 m_equals = 0;
    // Open brackets in the prolog's own text, and those that inserted texts
    // may have opened.
    qint64 m_brackets = 0;
    // The reader's work on general entity declarations: done, and that of
    // the one it is reading (the entities before it and the references in
    // it, times its characters).
    qint64 m_generalEntities = 0;
    qint64 m_work = 0;
    qint64 m_ampersands = 0;
    qint64 m_characters = 0;
};

bool Bounds::scan(const QString &chunk)
{
    if (m_inProlog && !scanProlog(chunk))
        return false;
    // Attributes, by the '=' outside quotes between a '<' that starts a
    // name and the '>' after it. A start tag holds no '<', so its own '<'
    // puts the count right whatever came before (a comment or CDATA that
    // looks like a tag); values may hold '>' and '='.
    for (const QChar c : chunk) {
        const ushort u = c.unicode();
        switch (m_tag) {
        case Tag::Outside:
            if (u == '<')
                m_tag = Tag::AfterLess;
            break;
        case Tag::AfterLess:
            if (u == '!' || u == '?' || u == '/' || u == '>' || u == '=' || c.isSpace()) {
                m_tag = Tag::Outside;
            } else if (u != '<') {
                m_tag = Tag::InTag;
                m_equals = 0;
            }
            break;
        case Tag::InTag:
            if (u == '=') {
                if (++m_equals > MaxXmlAttributes) {
                    return refuse(
                        QStringLiteral("refused: more than %1 attributes in one start tag").arg(MaxXmlAttributes));
                }
            } else if (u == '"' || u == '\'') {
                m_tag = Tag::InQuote;
                m_quote = u;
            } else if (u == '>') {
                m_tag = Tag::Outside;
            } else if (u == '<') {
                m_tag = Tag::AfterLess;
            }
            break;
        case Tag::InQuote:
            if (u == m_quote)
                m_tag = Tag::InTag;
            else if (u == '<')
                m_tag = Tag::AfterLess;
            break;
        }
    }
    return true;
}

bool Bounds::scanProlog(const QString &chunk)
{
    qint64 ampersands = 0;
    for (const QChar c : chunk) {
        switch (c.unicode()) {
        case '&':
            ++ampersands;
            break;
        case '(':
            if (!addBrackets(1))
                return false;
            break;
        case ')':
            if (m_brackets > 0)
                --m_brackets;
            break;
        default:
            break;
        }
    }
    return addSubsetText(ampersands, chunk.size());
}

bool Bounds::addSubsetText(qint64 ampersands, qint64 characters)
{
    if (!m_inSubset)
        return true;
    m_ampersands += ampersands;
    m_characters += characters;
    // With no entity before it, the reader checks nothing. Each factor stays
    // below 2^31 before this is refused: the file's size and the insertion
    // bound hold them.
    const qint64 pending = m_generalEntities == 0 ? 0 : (m_generalEntities + m_ampersands) * m_characters;
    if (m_work + pending <= MaxXmlSubsetWork)
        return true;
    return refuse(QStringLiteral("refused: %1 general entities whose declarations would cost the reader "
                                 "more than %2 steps (entities before each and references in it, times its "
                                 "characters)")
                      .arg(m_generalEntities + 1)
                      .arg(MaxXmlSubsetWork));
}

bool Bounds::declared(const QString &name, const QString &value)
{
    const bool parameter = name.startsWith(QLatin1Char('%'));
    const QString key = parameter ? name.mid(1) : name;
    // The reader keeps the first declaration of a name and reports no other.
    if (!m_entities.contains(key)) {
        const qint64 quotes = value.count(QLatin1Char('"')) + value.count(QLatin1Char('\''));
        qint64 inserted = value.size() + 5 * quotes;
        if (parameter)
            inserted = qMax(inserted, qint64(value.size()) + 2);
        m_entities.insert(key, {inserted, value.count(QLatin1Char('&')), value.count(QLatin1Char('('))});
    }
    if (!parameter) {
        if (m_generalEntities > 0)
            m_work += (m_generalEntities + m_ampersands) * m_characters;
        ++m_generalEntities;
    }
    m_ampersands = 0;
    m_characters = 0;
    return true;
}

bool Bounds::inserted(const QString &name)
{
    const Entity entity = m_entities.value(name, {0, 0, 0});
    m_inserted += entity.inserted;
    if (m_inserted > MaxXmlInserted) {
        return refuse(
            QStringLiteral("refused: entity references expand to more than %1 characters").arg(MaxXmlInserted));
    }
    if (!m_inProlog)
        return true;
    return addBrackets(entity.brackets) && addSubsetText(entity.ampersands, entity.inserted);
}

// Reads the file as QXmlInputSource(QIODevice *) does, in the same slices
// through the same decoding, but never more than MaxDescriptorBytes, and lets
// the bounds see each slice of text before the reader does.
class DescriptorSource : public QXmlInputSource
{
public:
    // @p size is what the file said it holds: a block of it is read at once.
    DescriptorSource(QFile &file, qint64 size, Bounds &bounds)
        : m_file(file)
        , m_blockBytes(int(qBound(qint64(SliceBytes), size, qint64(MaxBlockBytes))))
        , m_bounds(bounds)
    {
    }

    void fetchData() override
    {
        // Past a bound the document ends here, and the reader fails.
        QString text;
        if (!m_bounds.refused() && refill()) {
            const int slice = qMin(SliceBytes, int(m_block.size()) - m_used);
            text = fromRawData(QByteArray::fromRawData(m_block.constData() + m_used, slice));
        }
        m_used = qMin(m_block.size(), m_used + SliceBytes);
        if (!m_bounds.scan(text))
            text.clear();
        setData(text);
    }

private:
    // QXmlInputSource's own slice.
    static constexpr int SliceBytes = 1024;
    static constexpr int MaxBlockBytes = 64 * SliceBytes;

    // Whether a slice is left, reading a block when none is.
    bool refill()
    {
        if (m_used < m_block.size())
            return true;
        const qint64 left = MaxDescriptorBytes - m_read;
        if (left == 0) {
            // A regular file may end just at the bound; anything else that
            // still delivers is larger than the bound.
            if (m_file.size() == m_read)
                return false;
            return m_bounds.refuse(largerThan(MaxDescriptorBytes));
        }
        m_block.resize(int(qMin<qint64>(m_blockBytes, left)));
        const qint64 got = m_file.read(m_block.data(), m_block.size());
        m_block.resize(int(qMax<qint64>(0, got)));
        m_used = 0;
        m_read += m_block.size();
        return !m_block.isEmpty();
    }

    QFile &m_file;
    const int m_blockBytes;
    Bounds &m_bounds;
    QByteArray m_block;
    int m_used = 0;
    qint64 m_read = 0;
};

// Follows the reader's events to what the DOM lookup would find: the
// document element, its first "ProjectInfo" child, that one's first
// "ProjectType" child and its text, as QDomElement::text() gives it.
//
// The reader is set up as QDomDocument::setContent(QIODevice *, false) sets
// it up, with two more reports: the start of every entity it inserts (for
// the bounds), and text that is only white space. The DOM's reader drops a
// run of character data that is only white space; this one reports each run
// in pieces, cut where entities start and end, so the handler holds a run's
// white space until it knows whether the run has anything else.
class DescriptorHandler : public QXmlDefaultHandler
{
public:
    explicit DescriptorHandler(Bounds &bounds)
        : m_bounds(bounds)
    {
    }

    bool projectIsRoot() const { return m_projectIsRoot; }
    bool foundInfo() const { return m_foundInfo; }
    bool foundType() const { return m_foundType; }
    bool isProduct() const
    {
        return m_typeLength == 7 && m_type.compare(QLatin1String("TESSARO"), Qt::CaseInsensitive) == 0;
    }
    // The product name as the reason quotes it: whole, or its beginning.
    QString quotedProductName() const
    {
        if (m_typeLength <= KeptCharacters)
            return QStringLiteral("\"%1\"").arg(m_type);
        return QStringLiteral("\"%1...\" (%2 characters)").arg(m_type).arg(m_typeLength);
    }
    const QString &error() const { return m_error; }
    int errorLine() const { return m_errorLine; }
    int errorColumn() const { return m_errorColumn; }

    bool startElement(const QString &, const QString &, const QString &qName, const QXmlAttributes &) override
    {
        endRun();
        m_bounds.endProlog();
        if (!m_bounds.entered(++m_depth))
            return false;
        if (m_depth == 1) {
            m_projectIsRoot = qName == QLatin1String("Project");
        } else if (m_depth == 2 && m_projectIsRoot && !m_foundInfo && qName == QLatin1String("ProjectInfo")) {
            m_foundInfo = m_inInfo = true;
        } else if (m_depth == 3 && m_inInfo && !m_foundType && qName == QLatin1String("ProjectType")) {
            m_foundType = m_inType = true;
        }
        return true;
    }
    bool endElement(const QString &, const QString &, const QString &) override
    {
        endRun();
        if (m_depth == 3)
            m_inType = false;
        else if (m_depth == 2)
            m_inInfo = false;
        --m_depth;
        return true;
    }
    bool characters(const QString &text) override
    {
        if (!m_inType)
            return true;
        // CDATA sections reach the tree whole, white space or not.
        if (m_inCdata || m_runCounts) {
            addText(text);
            return true;
        }
        const auto other = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
        if (other == text.cend()) {
            m_pendingLength += text.size();
            m_pending += text.left(KeptCharacters - m_pending.size());
            return true;
        }
        m_runCounts = true;
        m_typeLength += m_pendingLength - m_pending.size();
        addText(m_pending);
        addText(text);
        return true;
    }
    bool processingInstruction(const QString &, const QString &) override { return endRun(); }
    bool skippedEntity(const QString &) override { return endRun(); }
    bool endDocument() override { return endRun(); }

    bool comment(const QString &) override { return endRun(); }
    bool startCDATA() override
    {
        m_inCdata = true;
        return endRun();
    }
    bool endCDATA() override
    {
        m_inCdata = false;
        return true;
    }
    bool startEntity(const QString &name) override { return m_bounds.inserted(name); }
    bool startDTD(const QString &, const QString &, const QString &) override
    {
        m_bounds.setInSubset(true);
        return true;
    }
    bool endDTD() override
    {
        m_bounds.setInSubset(false);
        return true;
    }

    bool internalEntityDecl(const QString &name, const QString &value) override
    {
        return m_bounds.declared(name, value);
    }

    bool fatalError(const QXmlParseException &exception) override
    {
        m_error = exception.message();
        m_errorLine = exception.lineNumber();
        m_errorColumn = exception.columnNumber();
        return false;
    }
    QString errorString() const override { return m_bounds.refusal(); }

private:
    // A run of character data has ended: it counted if it held more than
    // white space.
    bool endRun()
    {
        m_runCounts = false;
        m_pending.clear();
        m_pendingLength = 0;
        return true;
    }
    void addText(const QString &text)
    {
        m_typeLength += text.size();
        if (m_type.size() < KeptCharacters)
            m_type += text.left(KeptCharacters - m_type.size());
    }

    Bounds &m_bounds;
    int m_depth = 0;
    bool m_projectIsRoot = false;
    bool m_foundInfo = false;
    bool m_inInfo = false;
    bool m_foundType = false;
    bool m_inType = false;
    bool m_inCdata = false;

    // The product name: its first characters and its length.
    QString m_type;
    qint64 m_typeLength = 0;
    // The current run: whether it counts, and its white space until then.
    bool m_runCounts = false;
    QString m_pending;
    qint64 m_pendingLength = 0;

    QString m_error;
    int m_errorLine = 0;
    int m_errorColumn = 0;
};

int readDescriptor(QFile &file, qint64 size, QString *reason)
{
    Bounds bounds;
    DescriptorSource source(file, size, bounds);
    DescriptorHandler handler(bounds);
    QXmlSimpleReader reader;
    // As QDomDocument::setContent(QIODevice *, false) sets up its reader...
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), false);
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), true);
    // ... with the two reports that the handler needs.
    reader.setFeature(QStringLiteral("http://trolltech.com/xml/features/report-whitespace-only-CharData"), true);
    reader.setFeature(QStringLiteral("http://trolltech.com/xml/features/report-start-end-entity"), true);
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    reader.setLexicalHandler(&handler);
    reader.setDeclHandler(&handler);
    reader.setDTDHandler(&handler);

    const bool parsed = reader.parse(&source);
    if (bounds.refused()) {
        explain(reason, [&] { return bounds.refusal(); });
        return 0;
    }
    if (!parsed) {
        explain(reason, [&] {
            return QStringLiteral("not well-formed XML: %1 at line %2, column %3")
                .arg(handler.error())
                .arg(handler.errorLine())
                .arg(handler.errorColumn());
        });
        return 0;
    }
    if (!handler.projectIsRoot()) {
        explain(reason, [] { return QStringLiteral("the document element is not \"Project\""); });
        return 0;
    }
    if (!handler.foundInfo()) {
        explain(reason, [] { return QStringLiteral("no \"ProjectInfo\" element in \"Project\""); });
        return 0;
    }
    if (!handler.foundType()) {
        explain(reason, [] { return QStringLiteral("no \"ProjectType\" element in the first \"ProjectInfo\""); });
        return 0;
    }
    if (handler.isProduct())
        return 28;
    explain(
        reason, [&] { return QStringLiteral("the product name is not TESSARO: %1").arg(handler.quotedProductName()); });
    return 0;
}

} // namespace

int VellPublicPrivate::dbTypeByXmlFile(const QString &path, QString *reason)
{
    // Not in text mode: the reader reads the bytes as they are, and decodes
    // them itself.
    QFile file;
    const qint64 size = openRegularFile(path, file, QIODevice::ReadOnly | QIODevice::Unbuffered, reason);
    if (size < 0)
        return 0;
    // An allocation failure is GetDBTypeByFile's to catch.
    return readDescriptor(file, size, reason);
}

QT_WARNING_POP
