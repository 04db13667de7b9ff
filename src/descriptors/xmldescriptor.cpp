#include "descriptorfile_p.h"

#include "vellpublic_p.h"
#include "xmlinput_p.h"
#include "xmlreader_p.h"

#include <QtCore/QFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace
{

using namespace VellPublicPrivate;

// Characters of the product name kept for the comparison and the reason.
constexpr int KeptCharacters = XmlReader::TextHead;

template<int N> bool is(const char16_t *name, int length, const char (&latin1)[N])
{
    return length == N - 1 && std::equal(latin1, latin1 + N - 1, name);
}

// QString::compare(name, "TESSARO", Qt::CaseInsensitive) as Qt 5.15 folds
// case: letter by letter, and U+017F LATIN SMALL LETTER LONG S folds to 's'.
bool isProductName(const char16_t *name, qint64 length)
{
    static const char product[] = "TESSARO";
    if (length != 7)
        return false;
    for (int i = 0; i < 7; ++i) {
        const char16_t c = name[i];
        const char16_t upper = product[i];
        const bool same = c == upper || c == upper + 0x20 || (upper == 'S' && c == 0x17f);
        if (!same)
            return false;
    }
    return true;
}

// Follows the elements to what the DOM lookup would find: the document
// element, its first "ProjectInfo" child, that one's first "ProjectType"
// child, and its text as QDomElement::text() gives it (the text and CDATA of
// the element and all its descendants, in document order).
class DescriptorHandler : public XmlHandler
{
public:
    void startElement(const char16_t *name, int length) override
    {
        ++m_depth;
        if (m_depth == 1) {
            m_projectIsRoot = is(name, length, "Project");
        } else if (m_depth == 2 && m_projectIsRoot && !m_foundInfo && is(name, length, "ProjectInfo")) {
            m_foundInfo = m_inInfo = true;
        } else if (m_depth == 3 && m_inInfo && !m_foundType && is(name, length, "ProjectType")) {
            m_foundType = m_inType = true;
        }
    }
    void endElement() override
    {
        if (m_depth == 3)
            m_inType = false;
        else if (m_depth == 2)
            m_inInfo = false;
        --m_depth;
    }
    bool wantsText() const override { return m_inType; }
    void text(const char16_t *head, int headLength, qint64 length) override
    {
        m_typeLength += length;
        for (int i = 0; i < headLength && m_typeHeadLength < KeptCharacters; ++i)
            m_typeHead[m_typeHeadLength++] = head[i];
    }

    bool projectIsRoot() const { return m_projectIsRoot; }
    bool foundInfo() const { return m_foundInfo; }
    bool foundType() const { return m_foundType; }
    bool isProduct() const { return isProductName(m_typeHead, m_typeLength); }
    // The product name as the reason quotes it: whole, or its beginning.
    QString quotedProductName() const
    {
        const QString head(reinterpret_cast<const QChar *>(m_typeHead), m_typeHeadLength);
        if (m_typeLength <= KeptCharacters)
            return QStringLiteral("\"%1\"").arg(head);
        return QStringLiteral("\"%1...\" (%2 characters)").arg(head).arg(m_typeLength);
    }

private:
    int m_depth = 0;
    bool m_projectIsRoot = false;
    bool m_foundInfo = false;
    bool m_inInfo = false;
    bool m_foundType = false;
    bool m_inType = false;
    char16_t m_typeHead[KeptCharacters];
    int m_typeHeadLength = 0;
    qint64 m_typeLength = 0;
};

// The answer for the descriptor that @p input reads.
int dbTypeByXml(XmlInput &input, QString *reason)
{
    DescriptorHandler handler;
    XmlReader reader(input, handler);
    switch (reader.read()) {
    case XmlReader::Result::Refused:
        explain(reason, [&] { return reader.refusal(); });
        return 0;
    case XmlReader::Result::Malformed:
        explain(reason, [&] {
            return QStringLiteral("not well-formed XML: %1 at line %2, column %3")
                .arg(reader.errorMessage())
                .arg(reader.errorLine())
                .arg(reader.errorColumn());
        });
        return 0;
    case XmlReader::Result::WellFormed:
        break;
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
    // Not in text mode: the bytes are decoded as they are. An allocation
    // failure is GetDBTypeByFile's to catch.
#ifdef Q_OS_UNIX
    if (path.isEmpty() || path.at(0) != QLatin1Char(':')) {
        qint64 size = 0;
        const int descriptor = openRegularDescriptor(path, reason, MaxDescriptorBytes, size);
        if (descriptor < 0)
            return 0;
        const struct Closer
        {
            int descriptor;
            ~Closer() { ::close(descriptor); }
        } closer {descriptor};
        XmlInput input(descriptor, MaxDescriptorBytes, size);
        return dbTypeByXml(input, reason);
    }
#endif
    QFile file;
    const qint64 size = openRegularFile(path, file, QIODevice::ReadOnly | QIODevice::Unbuffered, reason);
    if (size < 0)
        return 0;
    XmlInput input(file, MaxDescriptorBytes, size);
    return dbTypeByXml(input, reason);
}
