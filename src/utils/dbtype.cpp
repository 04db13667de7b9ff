#include "vellpublic.h"

#include "largefile_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QXmlStreamReader>
#include <QtXml/QDomDocument>
#include <QtXml/QDomElement>

#include <algorithm>
#include <cstring>
#include <iterator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

// The DOM parser recurses once per level and overflows a 1 MB stack at a
// few thousand; Qt's JSON parser stops at the same depth.
constexpr int MaxXmlDepth = 1024;
// The DOM costs some 250 bytes per node: at most one node per 32 bytes of
// the file beyond the first million keeps it within a small multiple of the
// file's size.
constexpr qint64 MinXmlNodeBudget = 1 << 20;
constexpr qint64 XmlBytesPerNode = 32;
// Characters that entity references may add, beyond the file's own size.
constexpr qint64 MinXmlExpansionBudget = 16 << 20;

// Opens @p path for reading only if it is a regular file once links are
// followed: a FIFO would block the open, a device would never end.
bool openRegularFile(const QString &path, QFile &file)
{
    const QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Text;
#ifdef Q_OS_UNIX
    // O_NONBLOCK lets a FIFO open at once; fstat on the descriptor then
    // judges the very file that was opened. It has no effect on a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    // Not checked against a swap between the test and the open; Windows has
    // no FIFOs in the file name space.
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(mode);
#endif
}

int GetDBTypeByJsonFile(const QString &strFilePath)
{
    QFile file;
    if (!openRegularFile(strFilePath, file))
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();

    // A non-object document gives an empty object, as a missing or non-object
    // "data" does, and a non-string "subject" the empty string.
    const QJsonObject data = document.object().value(QLatin1String("data")).toObject();
    if (data.isEmpty())
        return 0;
    const QString subject = data.value(QLatin1String("subject")).toString().toUpper();
    if (subject.isEmpty())
        return 0;
    return QPublicData::Instance()->GetProjectJsonDBType(subject);
}

// An upper bound of the entity references in @p content: every '%' and every
// '&' that starts neither a character reference nor a predefined entity,
// which expand to one character.
qint64 possibleEntityReferences(const QByteArray &content)
{
    static const char *const predefined[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    qint64 references = content.count('%');
    for (int at = content.indexOf('&'); at >= 0; at = content.indexOf('&', at + 1)) {
        const char *next = content.constData() + at + 1;
        const qint64 left = content.size() - at - 1;
        const bool harmless = (left > 0 && *next == '#')
            || std::any_of(std::begin(predefined), std::end(predefined), [&](const char *name) {
                   const qint64 length = qint64(std::strlen(name));
                   return left >= length && std::memcmp(next, name, size_t(length)) == 0;
               });
        references += harmless ? 0 : 1;
    }
    return references;
}

// Whether the XML declaration names an encoding other than UTF-8.
bool declaresForeignEncoding(const QByteArray &content)
{
    const int end = content.startsWith("<?xml") ? content.indexOf("?>") : -1;
    if (end < 0)
        return false;
    const QByteArray declaration = content.left(end);
    const int at = declaration.indexOf("encoding");
    if (at < 0)
        return false;
    QByteArray value = declaration.mid(at + 8);
    value = value.mid(value.indexOf('=') + 1).trimmed();
    if (value.isEmpty())
        return true;
    const char quote = value.at(0);
    value = value.mid(1, value.indexOf(quote, 1) - 1).toUpper();
    return value != "UTF-8" && value != "UTF8";
}

// A pass over @p content with QXmlStreamReader, which keeps no tree and does
// not recurse, so that the DOM parser only gets documents it can take: not
// nested deeper than MaxXmlDepth, not too many nodes for the file's size, and
// whose entity references cannot expand far beyond the file. QXmlStreamReader
// is also stricter than the DOM parser in what it calls well-formed (an
// undeclared entity, an encoding error): such a document is refused too.
bool isTameXml(const QByteArray &content)
{
    QXmlStreamReader reader(content);

    // Entities can only be declared with <!ENTITY. A byte search cannot see
    // the keyword in a document in UTF-16 or UTF-32 (which holds NUL bytes)
    // or in one that declares another encoding (UTF-7 can spell it without
    // its ASCII bytes); those are bounded whatever they hold.
    if (content.contains("<!ENTITY") || content.contains('\0') || declaresForeignEncoding(content)) {
        // QXmlStreamReader fails a document in which any one reference
        // expands to more than its limit. Both parsers expand the DTD before
        // the first token is reported, so the bound is checked on the raw
        // bytes beforehand.
        const qint64 budget = qMax<qint64>(MinXmlExpansionBudget, content.size());
        if (possibleEntityReferences(content) * reader.entityExpansionLimit() > budget)
            return false;
    }

    const qint64 nodeBudget = qMax<qint64>(MinXmlNodeBudget, content.size() / XmlBytesPerNode);
    qint64 nodes = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxXmlDepth)
                return false;
            nodes += 1 + reader.attributes().size();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            ++nodes;
            break;
        }
        if (nodes > nodeBudget)
            return false;
    }
    return !reader.hasError();
}

int GetDBTypeByXmlFile(const QString &strFilePath)
{
    QFile file;
    if (!openRegularFile(strFilePath, file))
        return 0;
    const QByteArray content = file.readAll();
    file.close();

    if (!isTameXml(content))
        return 0;
    QDomDocument document;
    if (!document.setContent(content, false))
        return 0;
    const QDomElement project = document.documentElement();
    if (project.tagName() != QLatin1String("Project"))
        return 0;
    // A missing element gives a null element, whose text is empty.
    const QDomElement type
        = project.firstChildElement(QStringLiteral("ProjectInfo")).firstChildElement(QStringLiteral("ProjectType"));
    return type.text().compare(QLatin1String("TESSARO"), Qt::CaseInsensitive) == 0 ? 28 : 0;
}

} // namespace

int GetDBTypeByFile(const QString &strFilePath)
{
    const QString suffix = QFileInfo(strFilePath).suffix().toUpper();
    if (suffix == QLatin1String("JSON"))
        return GetDBTypeByJsonFile(strFilePath);
    if (suffix == QLatin1String("XML"))
        return GetDBTypeByXmlFile(strFilePath);
    return QPublicData::Instance()->GetProjectDBType(suffix);
}
