#ifndef DESCRIPTORFILE_P_H
#define DESCRIPTORFILE_P_H

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace VellPublicPrivate
{

// Larger descriptors are refused unread: no bound of the XML path lets one
// through.
constexpr qint64 MaxDescriptorBytes = qint64(1) << 30;

// QJsonDocument::fromJson cannot report running out of memory: it aborts.
// At its worst (arrays nested in arrays, one per two bytes) it takes 48
// bytes per input byte on amd64 and 56 on i386 with Qt 5, 80 with Qt 6, so
// that a JSON descriptor of this size costs at most some 60 MB on a 32-bit
// host. Counted from the bytes read, not from what the system reports.
constexpr qint64 MaxJsonDescriptorBytes = qint64(1) << 20;

// Opens @p path for reading only if it is a regular file once links are
// followed (a FIFO would block the open, a device would never end) and the
// system gives it no more than @p maxBytes (-1: any size; /proc and /sys
// report 0 or a false size, so a reader that must bound what it holds
// counts the bytes it reads). Gives the size the system reports, or -1 if
// it was not opened; then @p reason, when given, says why.
qint64 openRegularFile(
    const QString &path, QFile &file, QIODevice::OpenMode mode, QString *reason, qint64 maxBytes = MaxDescriptorBytes);

// Reads @p file to its end into @p bytes, but never
// much more than @p maxBytes: false if there were more than @p maxBytes or
// reading failed, and then @p reason, when given, says why.
bool readAtMost(QFile &file, qint64 maxBytes, QByteArray &bytes, QString *reason);

// The reason for a descriptor that could not be opened, with the system's
// error text; the caller names the path.
QString cannotOpen(const QString &error);

// The reason for a descriptor refused for its size.
QString largerThan(qint64 maxBytes);

// The descriptor readers of GetDBTypeByFile; @p reason as in vellpublic_p.h.
int dbTypeByJsonFile(const QString &path, QString *reason, QString *subject);
int dbTypeByXmlFile(const QString &path, QString *reason);

} // namespace VellPublicPrivate

#endif // DESCRIPTORFILE_P_H
