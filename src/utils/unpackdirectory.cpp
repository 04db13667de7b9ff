#include "vellpublic.h"

#include "nativepath_p.h"
#include "vellpublic_p.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace
{

// Creates the last level alone and fails if anything is there already, so
// that no existing folder or link is handed out as new.
bool createExclusively(const VellPublicPrivate::NativePath &path)
{
#ifdef Q_OS_UNIX
    // Owner-only: the temporary location is shared between users, and the
    // folder receives unpacked project files.
    return ::mkdir(path.constData(), 0700) == 0;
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

// Why Qt gives no temporary location: what TMPDIR (or /tmp) names instead
// of a folder.
QString noTemporaryFolder()
{
    const QByteArray tmpDir = qgetenv("TMPDIR");
    const QString which = tmpDir.isEmpty() ? QStringLiteral("TMPDIR is not set, and /tmp")
                                           : QStringLiteral("TMPDIR=\"%1\"").arg(QFile::decodeName(tmpDir));
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(tmpDir.isEmpty() ? "/tmp" : tmpDir.constData(), &st) != 0)
        return QStringLiteral("no temporary folder: %1 names no folder: %2").arg(which, qt_error_string(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("no temporary folder: %1 names a file that is not a folder").arg(which);
#endif
    return QStringLiteral("no temporary folder: Qt gives none for %1").arg(which);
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
        explain(reason, [] { return noTemporaryFolder(); });
        return noFolder();
    }
    // The folder handed out, encoded once; its parent is the location as
    // the system gets it.
    const QString parent = locations.first();
    const QString path = parent + QLatin1Char('/') + name;
    NativePath native;
    if (!toNativePath(path, native, reason))
        return noFolder();

#ifdef Q_OS_UNIX
    const QByteArray location = native.left(native.size() - 1 - name.size());
    // Qt decodes TMPDIR and resolves its links; bytes that are not valid in
    // the file-name encoding, in TMPDIR or in a folder it leads to, decode to
    // U+FFFD and encode back as other bytes, so the folder would go under
    // another, U+FFFD-named folder. What Qt gives must name the folder that
    // TMPDIR names.
    const QByteArray tmpDir = qgetenv("TMPDIR");
    const QByteArray named = tmpDir.isEmpty() ? QByteArrayLiteral("/tmp") : tmpDir;
    struct stat namedFolder;
    struct stat givenFolder;
    if (::stat(named.constData(), &namedFolder) != 0 || ::stat(location.constData(), &givenFolder) != 0
        || namedFolder.st_dev != givenFolder.st_dev || namedFolder.st_ino != givenFolder.st_ino) {
        explain(reason, [&] {
            const QString which = tmpDir.isEmpty() ? QStringLiteral("TMPDIR is not set and /tmp")
                                                   : QStringLiteral("TMPDIR=\"%1\"").arg(QFile::decodeName(tmpDir));
            if (QFile::encodeName(QFile::decodeName(named)) != named)
                return QStringLiteral("%1 is not valid in the file-name encoding").arg(which);
            char *resolved = ::realpath(named.constData(), nullptr);
            const QByteArray target = resolved ? QByteArray(resolved) : QByteArray();
            std::free(resolved);
            const QString path = QFile::decodeName(target);
            if (QFile::encodeName(path) != target) {
                return QStringLiteral("%1 leads to \"%2\", whose path is not valid in the file-name encoding: Qt "
                                      "gives \"%3\", another folder")
                    .arg(which, path, locations.first());
            }
            return QStringLiteral("%1 leads to \"%2\", but Qt gives \"%3\", another folder")
                .arg(which, path, locations.first());
        });
        return noFolder();
    }
#endif
    if (!QDir().mkpath(parent)) {
        explain(reason, [&] { return QStringLiteral("cannot create the temporary folder %1").arg(parent); });
        return noFolder();
    }
    if (!createExclusively(native)) {
        const QString error = qt_error_string();
        explain(reason, [&] { return QStringLiteral("cannot create %1: %2").arg(path, error); });
        return noFolder();
    }
    return path;
}
