#include "vellpublic.h"

#include "deletefolder_p.h"

#include <QtCore/QStringView>

namespace
{

bool isSeparator(QChar c)
{
#ifdef _WIN32
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

// "." and ".." as the last component, trailing separators dropped: through
// them the working folder or a parent would be emptied, which can only be
// a mistake; rm refuses them too.
bool endsInDotOrDotDot(const QString &path)
{
    int end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1)))
        --end;
    int start = end;
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
    const QStringView last = QStringView(path).mid(start, end - start);
    return last == QLatin1String(".") || last == QLatin1String("..");
}

} // namespace

bool DeleteFolder(const QString &strFolderPath)
{
    // An empty path would stand for the current folder, and the system
    // calls would end a path at a NUL: both name another folder.
    if (strFolderPath.isEmpty() || strFolderPath.contains(QChar(0)) || endsInDotOrDotDot(strFolderPath))
        return false;
    return VellPublicPrivate::removeFolder(strFolderPath);
}
