// libFuzzer target for one descriptor reader of GetDBTypeByFile: each input
// becomes the content of a file whose suffix picks the reader
// (VELLPUBLIC_FUZZ_SUFFIX, "json" or "xml"). Besides what the sanitizers
// catch, the result must be one that the reader can give at all, and, on
// Qt 5, the plain reading's, run in a child, wherever that does not crash,
// ends in time and stays within the bounds of the library.

#include "plainreading.h"
#include "vellpublic.h"
#include "xmlbounds_p.h"

#include <QByteArray>
#include <QDomDocumentType>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace
{

char folder[] = "/tmp/vellpublic-fuzz-XXXXXX";
QByteArray inputPath;
QString inputFile;
QSet<int> possibleResults;

void removeFolder()
{
    ::unlink(inputPath.constData());
    ::rmdir(folder);
}

bool writeInput(const uint8_t *data, size_t size)
{
    const int fd = ::open(inputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    return ::close(fd) == 0 && written == size;
}

// What the child reports for a document outside the bounds.
constexpr int OutsideBounds = 200;

// The plain reading, and whether the document stays within the bounds that
// the library keeps, judged from the tree (depth, attributes of one element,
// characters beyond the file's) and from the bytes, generously: every '('
// counts as a bracket and every '=' as an attribute of one tag.
int plainReadingWithinBounds(const QString &path)
{
    if (QFileInfo(path).suffix() != QLatin1String("xml"))
        return PlainReading::dbType(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    if (bytes.count('(') > VellPublicPrivate::MaxXmlBrackets || bytes.count('=') > VellPublicPrivate::MaxXmlAttributes)
        return OutsideBounds;
    QDomDocument document;
    if (!PlainReading::readXml(path, document))
        return 0;
    const qint64 entities = document.doctype().entities().count();
    if (entities > 0
        && (entities + bytes.count('&') + bytes.count('%')) * bytes.size() > VellPublicPrivate::MaxXmlSubsetWork / 4)
        return OutsideBounds;
    qint64 characters = 0;
    int depth = 0, deepest = 0, attributes = 0;
    // Depth first, without recursion.
    QDomNode node = document.firstChild();
    while (!node.isNull()) {
        if (node.isElement()) {
            // Every ancestor is an element, below the document.
            deepest = qMax(deepest, depth + 1);
            const QDomNamedNodeMap map = node.attributes();
            attributes = qMax(attributes, map.count());
            for (int i = 0; i < map.count(); ++i)
                characters += map.item(i).nodeValue().size();
        } else {
            characters += node.nodeValue().size();
        }
        if (node.hasChildNodes()) {
            ++depth;
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node.nextSibling().isNull()) {
            node = node.parentNode();
            --depth;
        }
        if (!node.isNull())
            node = node.nextSibling();
    }
    if (deepest > VellPublicPrivate::MaxXmlDepth || attributes > VellPublicPrivate::MaxXmlAttributes
        || characters > bytes.size() + VellPublicPrivate::MaxXmlInserted / 2)
        return OutsideBounds;
    return PlainReading::xmlDBType(document);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::atexit(removeFolder);
    inputPath = QByteArray(folder) + "/input." VELLPUBLIC_FUZZ_SUFFIX;
    inputFile = QFile::decodeName(inputPath);

    // The DB types of the subject code table, and the one of the XML reader.
    if (std::strcmp(VELLPUBLIC_FUZZ_SUFFIX, "json") == 0)
        possibleResults = {0, 4, 11, 14, 17, 20, 23, 26, 29, 38, 40};
    else
        possibleResults = {0, 28};

    // The registry lives for the whole run, as in a host; a first input
    // should not count its creation.
    QPublicData::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!writeInput(data, size)) {
        std::perror("writing the input file");
        std::abort();
    }
    const int dbType = GetDBTypeByFile(inputFile);
    if (!possibleResults.contains(dbType)) {
        std::fprintf(
            stderr, "GetDBTypeByFile gave %d, which no " VELLPUBLIC_FUZZ_SUFFIX " descriptor can give\n", dbType);
        std::abort();
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's DOM reads with another parser: the plain reading is no reference there.
    const int plain = PlainReading::inChild(plainReadingWithinBounds, inputFile, 10);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 alone keeps another of several members with one name than Qt 5,
    // whose choice the library makes: a difference where a name may repeat.
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    if (input.count("\"data\"") > 1 || input.count("\"subject\"") > 1 || input.contains('\\'))
        return 0;
#endif
    if (plain >= 0 && plain != OutsideBounds && plain != dbType) {
        std::fprintf(stderr, "GetDBTypeByFile gave %d, the plain reading %d\n", dbType, plain);
        std::abort();
    }
#endif
    return 0;
}
