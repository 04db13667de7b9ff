#ifndef DESCRIPTORFILE_P_H
#define DESCRIPTORFILE_P_H

#include <QtCore/QFile>
#include <QtCore/QString>

namespace VellPublicPrivate
{

// Larger descriptors are refused unread: no bound of the XML path lets one
// through, and a JSON document is read whole before it is parsed.
constexpr qint64 MaxDescriptorBytes = qint64(1) << 30;

// Opens @p path for reading only if it is a regular file once links are
// followed (a FIFO would block the open, a device would never end) and not
// larger than MaxDescriptorBytes. Gives its size, or -1 if it was not opened.
qint64 openRegularFile(const QString &path, QFile &file, QIODevice::OpenMode mode);

// The reason for a descriptor that could not be opened.
QString cannotOpen(const QString &path);

// The descriptor readers of GetDBTypeByFile; @p reason as in vellpublic_p.h.
int dbTypeByJsonFile(const QString &path, QString *reason);
int dbTypeByXmlFile(const QString &path, QString *reason);

} // namespace VellPublicPrivate

#endif // DESCRIPTORFILE_P_H
