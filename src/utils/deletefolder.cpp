#include "vellpublic.h"

#include "deletefolder_p.h"

#include <QtCore/QDir>

bool DeleteFolder(const QString &strFolderPath)
{
    // A QDir on an empty path would stand for the current folder.
    if (strFolderPath.isEmpty())
        return false;
    // The path is cleaned here, as QDir::absolutePath does: "a/../b" is "b".
    const QDir dir(QDir(strFolderPath).absolutePath());
    // The root cannot be removed; emptying it could only do harm.
    if (dir.isRoot())
        return false;
    return VellPublicPrivate::removeFolder(dir.absolutePath());
}
