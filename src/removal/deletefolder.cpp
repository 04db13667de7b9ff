#include "vellpublic.h"

#include "deletefolder_p.h"
#include "nativepath_p.h"
#include "removalreport_p.h"
#include "vellpublic_p.h"

namespace
{

using VellPublicPrivate::isSeparator;

#ifdef _WIN32
constexpr QLatin1Char Dot('.');
#else
constexpr char Dot = '.';
#endif

// "." and ".." as the last component, trailing separators dropped, and on
// Windows also after a drive ("X:", "X:.", "X:.."): through them the working
// folder (of a drive) or a parent would be emptied, which can only be a
// mistake; rm refuses them too. Judged on the path as the system gets it.
bool endsInDotOrDotDot(const VellPublicPrivate::NativePath &path)
{
    const auto isDot = [&path](qsizetype i) { return path.at(i) == Dot; };
    qsizetype end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1)))
        --end;
    qsizetype start = end;
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
#ifdef _WIN32
    if (start == 0 && end >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':')) {
        start = 2;
        if (start == end)
            return true;
    }
#endif
    const qsizetype length = end - start;
    return (length == 1 && isDot(start)) || (length == 2 && isDot(start) && isDot(start + 1));
}

} // namespace

bool DeleteFolder(const QString &strFolderPath)
{
    return VellPublicPrivate::deleteFolder(strFolderPath, nullptr);
}

bool VellPublicPrivate::deleteFolder(const QString &strFolderPath, QString *reason)
{
    RemovalReport report(reason != nullptr);
    const bool removed = deleteFolder(strFolderPath, report);
    if (!removed)
        explain(reason, [&] { return report.text(); });
    return removed;
}

bool VellPublicPrivate::deleteFolder(const QString &strFolderPath, RemovalReport &report)
{
    // An empty path would stand for the current folder.
    if (strFolderPath.isEmpty()) {
        report.fail(RemovalReport::Failure::EmptyPath);
        return false;
    }
    NativePath path;
    QString refusal;
    if (!toNativePath(strFolderPath, path, report.detailed() ? &refusal : nullptr)) {
        report.refuse(refusal);
        return false;
    }
    if (endsInDotOrDotDot(path)) {
        report.fail(RemovalReport::Failure::EndsInDot);
        return false;
    }
    return removeFolder(path, report);
}
