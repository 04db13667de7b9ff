#include "xmlguard_p.h"

#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtXml/QDomDocument>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtCore/QXmlStreamReader>
#else
#include <QtXml/QXmlDefaultHandler>
#include <QtXml/QXmlInputSource>
#include <QtXml/QXmlSimpleReader>
#endif

namespace
{

// The tree's cost, measured with Qt 5.15 on x86-64: a node (element, text,
// comment, processing instruction, entity reference) with its small name,
// an attribute with its entry in the element's map, and each character,
// which the parser holds in its buffer while the node takes a copy.
constexpr qint64 NodeBytes = 224;
constexpr qint64 AttributeBytes = 640;
constexpr qint64 CharacterBytes = 4;

// The tree's depth and cost, counted as the parser reports what the tree
// gets.
class TreeBudget
{
public:
    bool enter() { return ++m_depth <= VellPublicPrivate::MaxXmlDepth; }
    void leave() { --m_depth; }
    bool add(qint64 nodes, qint64 attributes, qint64 characters)
    {
        m_bytes += cost(nodes, attributes, characters);
        return m_bytes <= VellPublicPrivate::MaxXmlTreeBytes;
    }
    // Whether what the parser may still hold besides the tree fits as well.
    bool fits(qint64 attributes, qint64 characters) const
    {
        return m_bytes + cost(0, attributes, characters) <= VellPublicPrivate::MaxXmlTreeBytes;
    }

private:
    static qint64 cost(qint64 nodes, qint64 attributes, qint64 characters)
    {
        return nodes * NodeBytes + attributes * AttributeBytes + characters * CharacterBytes;
    }

    int m_depth = 0;
    qint64 m_bytes = 0;
};

} // namespace

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace
{

// Stands between the reader and the DOM's own handler, which it is given by
// QDomDocument::setContent(QXmlInputSource *, QXmlReader *): it forwards
// every event and ends the parse, by returning false, at the first that
// goes past a bound.
//
// Entity expansion is bounded from the declarations of the internal subset
// and the references in the decoded text: scan() sees every chunk of text
// before the parser does, and a reference can be expanded only once its
// declaration has been reported. References before the end of the subset are
// counted by name until the declarations are known; after it, only declared
// general entities are looked for, and not at all when there is none.
//
// It derives from QXmlDefaultHandler, whose type information Qt exports, so
// that the library emits none of Qt's own.
class Guard : public QXmlDefaultHandler
{
public:
    explicit Guard(qint64 size)
        : m_maxExpansion(qMax(VellPublicPrivate::MinXmlExpansion, size))
    {
    }

    bool refused() const { return m_refused; }

    // Counts the entity references in @p chunk, the next characters that the
    // parser will read; false once they go past the bound.
    bool scan(const QString &chunk);

    void setContentTarget(QXmlContentHandler *target) { m_content = target; }
    void setLexicalTarget(QXmlLexicalHandler *target) { m_lexical = target; }
    void setDeclTarget(QXmlDeclHandler *target) { m_decl = target; }

    void setDocumentLocator(QXmlLocator *locator) override
    {
        if (m_content)
            m_content->setDocumentLocator(locator);
    }
    bool startDocument() override { return !m_content || m_content->startDocument(); }
    bool endDocument() override { return !m_content || m_content->endDocument(); }
    bool startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        return !m_content || m_content->startPrefixMapping(prefix, uri);
    }
    bool endPrefixMapping(const QString &prefix) override { return !m_content || m_content->endPrefixMapping(prefix); }
    bool startElement(
        const QString &uri, const QString &localName, const QString &qName, const QXmlAttributes &attributes) override
    {
        reported();
        if (m_inProlog)
            endProlog();
        qint64 characters = qName.size();
        for (int i = 0; i < attributes.count(); ++i)
            characters += attributes.qName(i).size() + attributes.value(i).size();
        if (!check(m_tree.enter() && m_tree.add(1, attributes.count(), characters)))
            return false;
        return !m_content || m_content->startElement(uri, localName, qName, attributes);
    }
    bool endElement(const QString &uri, const QString &localName, const QString &qName) override
    {
        reported();
        m_tree.leave();
        return !m_content || m_content->endElement(uri, localName, qName);
    }
    bool characters(const QString &text) override
    {
        reported();
        return check(m_tree.add(1, 0, text.size())) && (!m_content || m_content->characters(text));
    }
    bool ignorableWhitespace(const QString &text) override
    {
        return !m_content || m_content->ignorableWhitespace(text);
    }
    bool processingInstruction(const QString &target, const QString &data) override
    {
        reported();
        return check(m_tree.add(1, 0, target.size() + data.size()))
            && (!m_content || m_content->processingInstruction(target, data));
    }
    bool skippedEntity(const QString &name) override
    {
        reported();
        return check(m_tree.add(1, 0, name.size())) && (!m_content || m_content->skippedEntity(name));
    }

    bool startDTD(const QString &name, const QString &publicId, const QString &systemId) override
    {
        return !m_lexical || m_lexical->startDTD(name, publicId, systemId);
    }
    bool endDTD() override
    {
        reported();
        endProlog();
        return check(m_expansion <= m_maxExpansion) && (!m_lexical || m_lexical->endDTD());
    }
    bool startEntity(const QString &name) override { return !m_lexical || m_lexical->startEntity(name); }
    bool endEntity(const QString &name) override { return !m_lexical || m_lexical->endEntity(name); }
    bool startCDATA() override { return !m_lexical || m_lexical->startCDATA(); }
    bool endCDATA() override { return !m_lexical || m_lexical->endCDATA(); }
    bool comment(const QString &text) override
    {
        reported();
        return check(m_tree.add(1, 0, text.size())) && (!m_lexical || m_lexical->comment(text));
    }

    bool attributeDecl(const QString &element, const QString &attribute, const QString &type,
        const QString &valueDefault, const QString &value) override
    {
        return !m_decl || m_decl->attributeDecl(element, attribute, type, valueDefault, value);
    }
    bool internalEntityDecl(const QString &name, const QString &value) override;
    bool externalEntityDecl(const QString &name, const QString &publicId, const QString &systemId) override
    {
        return !m_decl || m_decl->externalEntityDecl(name, publicId, systemId);
    }

    QString errorString() const override
    {
        if (m_refused)
            return QStringLiteral("document exceeds the bounds of a project descriptor");
        return m_content ? m_content->errorString() : QString();
    }

private:
    // The parser has reported what it held; what it reads next is pending.
    void reported()
    {
        m_pendingAttributes = 0;
        m_pendingCharacters = 0;
    }
    bool check(bool withinBounds)
    {
        m_refused = m_refused || !withinBounds;
        return !m_refused;
    }
    void reference(const QString &name);
    void count(const QString &name);
    void endProlog();
    void computeEntitySizes();

    QXmlContentHandler *m_content = nullptr;
    QXmlLexicalHandler *m_lexical = nullptr;
    QXmlDeclHandler *m_decl = nullptr;

    TreeBudget m_tree;
    const qint64 m_maxExpansion;
    qint64 m_expansion = 0;
    bool m_refused = false;

    // Until the internal subset ends (or the document element starts, with
    // none): references are counted by name, with their '&' or '%'.
    bool m_inProlog = true;
    QHash<QString, qint64> m_counts;
    // Replacement texts of general entities, and their sizes once expanded.
    QHash<QString, QString> m_values;
    QHash<QString, qint64> m_sizes;
    // Parameter entities are expanded in their replacement text when they
    // are declared: the text is their size.
    QHash<QString, qint64> m_parameterSizes;
    int m_longestName = 0;

    // Attributes ('=') and characters read since the parser last reported
    // anything: it may hold them all, in its buffer or its attribute list.
    qint64 m_pendingAttributes = 0;
    qint64 m_pendingCharacters = 0;

    // A reference that a chunk ends in the middle of.
    bool m_inReference = false;
    QString m_pending;
};

// Characters that end a reference's name before its ';' (the name is then no
// reference the parser expands).
bool endsName(ushort c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '<':
    case '>':
    case '&':
    case '%':
    case '"':
    case '\'':
        return true;
    default:
        return false;
    }
}

bool Guard::scan(const QString &chunk)
{
    if (m_refused)
        return false;
    m_pendingAttributes += chunk.count(QLatin1Char('='));
    m_pendingCharacters += chunk.size();
    if (!m_tree.fits(m_pendingAttributes, m_pendingCharacters)) {
        m_refused = true;
        return false;
    }
    // After the prolog only general references matter, and only if some
    // entity was declared.
    if (!m_inProlog && m_sizes.isEmpty())
        return true;
    const int longest = qMax(64 * 1024, m_longestName + 1);
    for (const QChar ch : chunk) {
        const ushort c = ch.unicode();
        if (m_inReference) {
            if (c == ';') {
                m_inReference = false;
                reference(m_pending);
                continue;
            }
            if (!endsName(c)) {
                if (m_pending.size() <= longest)
                    m_pending += ch;
                continue;
            }
            m_inReference = false;
        }
        if (c == '&' || (m_inProlog && c == '%')) {
            m_inReference = true;
            m_pending = ch;
        }
    }
    m_refused = m_expansion > m_maxExpansion;
    return !m_refused;
}

void Guard::reference(const QString &name)
{
    const qint64 cap = m_maxExpansion + 1;
    if (name.at(0) == QLatin1Char('%')) {
        const auto size = m_parameterSizes.constFind(name);
        if (size != m_parameterSizes.cend())
            m_expansion = qMin(cap, m_expansion + *size);
        else
            count(name);
    } else if (m_inProlog) {
        count(name);
    } else {
        m_expansion = qMin(cap, m_expansion + m_sizes.value(name.mid(1)));
    }
}

// The names counted take memory as the tree would: they count towards it.
void Guard::count(const QString &name)
{
    const auto counted = m_counts.find(name);
    if (counted != m_counts.end()) {
        ++*counted;
        return;
    }
    m_counts.insert(name, 1);
    check(m_tree.add(1, 0, name.size()));
}

bool Guard::internalEntityDecl(const QString &name, const QString &value)
{
    reported();
    m_longestName = qMax(m_longestName, int(name.size()));
    if (name.startsWith(QLatin1Char('%'))) {
        // The first declaration of a name is the one that holds.
        if (!m_parameterSizes.contains(name)) {
            m_parameterSizes.insert(name, value.size());
            m_expansion = qMin(m_maxExpansion + 1, m_expansion + m_counts.take(name) * qint64(value.size()));
        }
    } else if (!m_values.contains(name)) {
        m_values.insert(name, value);
    }
    return check(m_expansion <= m_maxExpansion) && (!m_decl || m_decl->internalEntityDecl(name, value));
}

void Guard::endProlog()
{
    if (!m_inProlog)
        return;
    m_inProlog = false;
    computeEntitySizes();
    const qint64 cap = m_maxExpansion + 1;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        if (it.key().at(0) != QLatin1Char('&'))
            continue;
        const qint64 size = m_sizes.value(it.key().mid(1));
        // Both at most cap, so that the product cannot overflow.
        m_expansion = qMin(cap, m_expansion + qMin(cap, it.value()) * size);
    }
    m_counts.clear();
    m_values.clear();
    m_parameterSizes.clear();
}

// The size of each general entity once its references are expanded, by a
// walk of its own (entities can refer to each other thousands deep). A
// recursive entity gets more than the bound: the parser refuses it anyway.
void Guard::computeEntitySizes()
{
    const qint64 cap = m_maxExpansion + 1;
    struct Frame
    {
        QString name;
        QStringList references;
        int next;
        qint64 size;
    };
    const auto frame = [this](const QString &name) {
        const QString value = m_values.value(name);
        QStringList references;
        for (int at = value.indexOf(QLatin1Char('&')); at >= 0; at = value.indexOf(QLatin1Char('&'), at + 1)) {
            const int end = value.indexOf(QLatin1Char(';'), at + 1);
            if (end < 0)
                break;
            const QString referenced = value.mid(at + 1, end - at - 1);
            if (m_values.contains(referenced))
                references.append(referenced);
        }
        return Frame {name, references, 0, qint64(value.size())};
    };

    QHash<QString, bool> onStack;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (m_sizes.contains(it.key()))
            continue;
        QVector<Frame> stack {frame(it.key())};
        onStack.insert(it.key(), true);
        while (!stack.isEmpty()) {
            Frame &top = stack.last();
            if (top.next < top.references.size()) {
                const QString referenced = top.references.at(top.next++);
                const auto known = m_sizes.constFind(referenced);
                if (known != m_sizes.cend())
                    top.size = qMin(cap, top.size + *known);
                else if (onStack.value(referenced))
                    top.size = cap;
                else {
                    onStack.insert(referenced, true);
                    stack.append(frame(referenced));
                }
                continue;
            }
            const qint64 size = top.size;
            m_sizes.insert(top.name, size);
            onStack.remove(top.name);
            stack.removeLast();
            if (!stack.isEmpty())
                stack.last().size = qMin(cap, stack.last().size + size);
        }
    }
}

// Hands the DOM's handlers to the guard, which passes the events on.
class GuardedReader : public QXmlSimpleReader
{
public:
    explicit GuardedReader(Guard &guard)
        : m_guard(guard)
    {
        // As QDomDocument::setContent(QIODevice *, false) sets up its reader.
        setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), false);
        setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), true);
        setFeature(QStringLiteral("http://trolltech.com/xml/features/report-whitespace-only-CharData"), false);
    }

    void setContentHandler(QXmlContentHandler *handler) override
    {
        m_guard.setContentTarget(handler);
        QXmlSimpleReader::setContentHandler(&m_guard);
    }
    void setLexicalHandler(QXmlLexicalHandler *handler) override
    {
        m_guard.setLexicalTarget(handler);
        QXmlSimpleReader::setLexicalHandler(&m_guard);
    }
    void setDeclHandler(QXmlDeclHandler *handler) override
    {
        m_guard.setDeclTarget(handler);
        QXmlSimpleReader::setDeclHandler(&m_guard);
    }

private:
    Guard &m_guard;
};

// Reads and decodes the device as QXmlInputSource does, and lets the guard
// see each chunk before the parser; past a bound the document ends there.
class GuardedSource : public QXmlInputSource
{
public:
    GuardedSource(QIODevice *device, Guard &guard)
        : QXmlInputSource(device)
        , m_guard(guard)
    {
    }

    void fetchData() override
    {
        if (!m_guard.refused())
            QXmlInputSource::fetchData();
        if (m_guard.refused() || !m_guard.scan(QXmlInputSource::data()))
            setData(QString());
    }

private:
    Guard &m_guard;
};

} // namespace

bool VellPublicPrivate::setGuardedContent(QDomDocument &document, QIODevice *device, qint64 size)
{
    Guard guard(size);
    GuardedReader reader(guard);
    GuardedSource source(device, guard);
    // The parser's verdict counts only within the bounds: a parse that the
    // guard ended at the end of the document can still succeed.
    return document.setContent(&source, &reader) && !guard.refused();
}

QT_WARNING_POP

#else

// Qt 6 builds the tree with QXmlStreamReader, which stops at its first error:
// one pass of the same reader over the same bytes sees all that the tree
// would get. Expansion is bounded by the characters reported beyond the
// file's size.
bool VellPublicPrivate::setGuardedContent(QDomDocument &document, QIODevice *device, qint64 size)
{
    {
        QXmlStreamReader reader(device);
        reader.setNamespaceProcessing(false);
        TreeBudget tree;
        const qint64 maxCharacters = size + qMax(MinXmlExpansion, size);
        qint64 characters = 0;
        while (!reader.atEnd()) {
            bool withinBounds = true;
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                const QXmlStreamAttributes attributes = reader.attributes();
                qint64 text = reader.qualifiedName().size();
                for (const QXmlStreamAttribute &attribute : attributes)
                    text += attribute.qualifiedName().size() + attribute.value().size();
                characters += text;
                withinBounds = tree.enter() && tree.add(1, attributes.size(), text);
                break;
            }
            case QXmlStreamReader::EndElement:
                tree.leave();
                break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::EntityReference:
                characters += reader.text().size();
                withinBounds = tree.add(1, 0, reader.text().size());
                break;
            case QXmlStreamReader::ProcessingInstruction:
                withinBounds = tree.add(
                    1, 0, reader.processingInstructionTarget().size() + reader.processingInstructionData().size());
                break;
            default:
                break;
            }
            if (!withinBounds || characters > maxCharacters)
                return false;
        }
        if (reader.hasError())
            return false;
    }
    return device->seek(0) && document.setContent(device, false);
}

#endif
