#include "vellpublic.h"

#include "largefile_p.h"
#include "vellpublic_p.h"
#include "xmlguard_p.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtXml/QDomDocument>
#include <QtXml/QDomElement>

#include <new>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

// Larger descriptors are refused unread: no bound of the XML path lets one
// through, and a JSON document is read whole before it is parsed.
constexpr qint64 MaxDescriptorBytes = qint64(1) << 30;

// Opens @p path for reading only if it is a regular file once links are
// followed (a FIFO would block the open, a device would never end) and not
// larger than MaxDescriptorBytes. Gives its size, or -1 if it was not opened.
qint64 openRegularFile(const QString &path, QFile &file, QIODevice::OpenMode mode)
{
    // The system would read the path only up to the NUL: another file.
    if (path.contains(QChar(0)))
        return -1;
    // Qt's resources are read by QFile alone; they are never FIFOs or devices.
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        return file.open(mode) && file.size() <= MaxDescriptorBytes ? file.size() : -1;
    }
#ifdef Q_OS_UNIX
    // O_NONBLOCK lets a FIFO open at once; fstat on the descriptor then
    // judges the very file that was opened. It has no effect on a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxDescriptorBytes
        || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return -1;
    }
    return st.st_size;
#else
    // Not checked against a swap between the test and the open; Windows has
    // no FIFOs in the file name space.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxDescriptorBytes)
        return -1;
    file.setFileName(path);
    return file.open(mode) ? info.size() : -1;
#endif
}

using VellPublicPrivate::explain;

QString cannotOpen(const QString &path)
{
    return QStringLiteral("cannot open the file: %1").arg(path);
}

int getDBTypeByJsonFile(const QString &path, QString *reason)
{
    QFile file;
    if (openRegularFile(path, file, QIODevice::ReadOnly | QIODevice::Text) < 0) {
        explain(reason, [&] { return cannotOpen(path); });
        return 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();

    // A non-object document gives an empty object, as a missing or non-object
    // "data" does, and a non-string "subject" the empty string.
    const QJsonObject data = document.object().value(QLatin1String("data")).toObject();
    if (data.isEmpty()) {
        explain(reason, [] { return QStringLiteral("no \"data\" object, or an empty one"); });
        return 0;
    }
    const QString subject = data.value(QLatin1String("subject")).toString().toUpper();
    if (subject.isEmpty()) {
        explain(reason, [] { return QStringLiteral("no \"subject\" string, or an empty one"); });
        return 0;
    }
    const int dbType = QPublicData::Instance()->GetProjectJsonDBType(subject);
    if (dbType == 0)
        explain(reason, [&] { return QStringLiteral("no table row has the subject code %1").arg(subject); });
    return dbType;
}

int getDBTypeByXmlFile(const QString &path, QString *reason)
{
    // Not in text mode: the parser reads the bytes as they are, and decodes
    // them itself.
    QFile file;
    const qint64 size = openRegularFile(path, file, QIODevice::ReadOnly);
    if (size < 0) {
        explain(reason, [&] { return cannotOpen(path); });
        return 0;
    }
    QDomDocument document;
    if (!VellPublicPrivate::setGuardedContent(document, &file, size)) {
        explain(reason, [] { return QStringLiteral("not a well-formed XML document, or refused by a bound"); });
        return 0;
    }
    file.close();

    const QDomElement project = document.documentElement();
    if (project.tagName() != QLatin1String("Project")) {
        explain(reason, [] { return QStringLiteral("the document element is not \"Project\""); });
        return 0;
    }
    // A missing element gives a null element, whose text is empty.
    const QDomElement type
        = project.firstChildElement(QStringLiteral("ProjectInfo")).firstChildElement(QStringLiteral("ProjectType"));
    if (type.text().compare(QLatin1String("TESSARO"), Qt::CaseInsensitive) == 0)
        return 28;
    explain(reason, [&] { return QStringLiteral("the product name is not TESSARO: \"%1\"").arg(type.text()); });
    return 0;
}

} // namespace

int GetDBTypeByFile(const QString &strFilePath)
{
    return VellPublicPrivate::dbTypeByFile(strFilePath, nullptr);
}

int VellPublicPrivate::dbTypeByFile(const QString &strFilePath, QString *reason)
{
    // A host cannot be asked to survive an exception from a lookup: running
    // out of memory on a descriptor is one more descriptor not recognised.
    try {
        const QString suffix = QFileInfo(strFilePath).suffix().toUpper();
        if (suffix == QLatin1String("JSON"))
            return getDBTypeByJsonFile(strFilePath, reason);
        if (suffix == QLatin1String("XML"))
            return getDBTypeByXmlFile(strFilePath, reason);
        const int dbType = QPublicData::Instance()->GetProjectDBType(suffix);
        if (dbType == 0)
            explain(reason, [&] { return QStringLiteral("no table row has the file suffix \"%1\"").arg(suffix); });
        return dbType;
    } catch (const std::bad_alloc &) {
        explain(reason, [] { return QStringLiteral("out of memory"); });
        return 0;
    }
}
