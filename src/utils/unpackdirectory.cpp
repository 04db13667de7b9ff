#include "vellpublic.h"

#include "vellpublic_p.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace
{

// Creates the last level alone and fails if anything is there already, so
// that no existing folder or link is handed out as new.
bool createExclusively(const QString &path)
{
#ifdef Q_OS_UNIX
    // Owner-only: the temporary location is shared between users, and the
    // folder receives unpacked project files.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
#else
    // The per-user temporary folder's permissions are inherited.
    return QDir().mkdir(path);
#endif
}

// The answer when no folder was made: an empty string that is not null
// (QString() would be null), as callers have always been given.
QString noFolder()
{
    return QStringLiteral("");
}

} // namespace

QString GetUnpackDirectory()
{
    return VellPublicPrivate::unpackDirectory(nullptr);
}

QString VellPublicPrivate::unpackDirectory(QString *reason)
{
    const QString name = QUuid::createUuid().toString();
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::TempLocation);
    // Qt reports an empty location when TMPDIR names a missing folder; it
    // must not turn into a folder at the root.
    if (locations.isEmpty() || locations.first().isEmpty()) {
        explain(reason, [] {
            return QStringLiteral("no temporary folder: TMPDIR=\"%1\" names no folder")
                .arg(QFile::decodeName(qgetenv("TMPDIR")));
        });
        return noFolder();
    }

#ifdef Q_OS_UNIX
    // Qt decodes TMPDIR; bytes that are not valid in the file-name encoding
    // decode to U+FFFD and encode back as other bytes, so the folder would
    // go under another, U+FFFD-named folder instead.
    const QByteArray tmpDir = qgetenv("TMPDIR");
    if (QFile::encodeName(QFile::decodeName(tmpDir)) != tmpDir) {
        explain(reason, [] { return QStringLiteral("TMPDIR is not valid in the file-name encoding"); });
        return noFolder();
    }
#endif
    const QString parent = locations.first();
    const QString path = parent + QLatin1Char('/') + name;
    if (!QDir().mkpath(parent)) {
        explain(reason, [&] { return QStringLiteral("cannot create the temporary folder %1").arg(parent); });
        return noFolder();
    }
    if (!createExclusively(path)) {
        const QString error = qt_error_string();
        explain(reason, [&] { return QStringLiteral("cannot create %1: %2").arg(path, error); });
        return noFolder();
    }
    return path;
}
