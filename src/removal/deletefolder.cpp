#include "vellpublic.h"

#include "deletefolder_p.h"
#include "vellpublic_p.h"

#include <QtCore/QStringView>

namespace
{

using VellPublicPrivate::isSeparator;

// "." and ".." as the last component, trailing separators dropped, and on
// Windows also after a drive ("X:", "X:.", "X:.."): through them the working
// folder (of a drive) or a parent would be emptied, which can only be a
// mistake; rm refuses them too.
bool endsInDotOrDotDot(const QString &path)
{
    int end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1)))
        --end;
    int start = end;
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
    QStringView last = QStringView(path).mid(start, end - start);
#ifdef _WIN32
    if (start == 0 && last.size() >= 2 && last.at(0).isLetter() && last.at(1) == QLatin1Char(':')) {
        last = last.mid(2);
        if (last.isEmpty())
            return true;
    }
#endif
    return last == QLatin1String(".") || last == QLatin1String("..");
}

} // namespace

bool DeleteFolder(const QString &strFolderPath)
{
    return VellPublicPrivate::deleteFolder(strFolderPath, nullptr);
}

bool VellPublicPrivate::deleteFolder(const QString &strFolderPath, QString *reason)
{
    // An empty path would stand for the current folder, and the system
    // calls would end a path at a NUL: both name another folder.
    if (strFolderPath.isEmpty()) {
        explain(reason, [] { return QStringLiteral("the path is empty"); });
        return false;
    }
    if (strFolderPath.contains(QChar(0))) {
        explain(reason, [] { return QStringLiteral("the path holds a NUL"); });
        return false;
    }
    if (endsInDotOrDotDot(strFolderPath)) {
        explain(reason, [] { return QStringLiteral("the path ends in \".\" or \"..\""); });
        return false;
    }
    return removeFolder(strFolderPath, reason);
}
