#include "vellpublic.h"

#include "deletefolder_p.h"
#include "nativepath_p.h"
#include "removalreport_p.h"
#include "vellpublic_p.h"

namespace
{

using VellPublicPrivate::isSeparator;
using VellPublicPrivate::RemovalReport;

#ifdef _WIN32
constexpr QLatin1Char Dot('.');
#else
constexpr char Dot = '.';
#endif

// "." and ".." as the last component, trailing separators dropped, and on
// Windows also after a drive ("X:", "X:.", "X:.."): through them the working
// folder (of a drive) or a parent would be emptied, which can only be a
// mistake; rm refuses them too. Judged on the path as the system gets it.
// "X:\" is no such case: it is the root, which the walk refuses by what it is.
RemovalReport::Failure endsInDotOrDotDot(const VellPublicPrivate::NativePath &path)
{
    const auto isDot = [&path](qsizetype i) { return path.at(i) == Dot; };
    qsizetype start = 0;
    qsizetype end = 0;
    VellPublicPrivate::findLastComponent(path, start, end);
    const qsizetype length = end - start;
    const bool dot = length == 1 && isDot(start);
    const bool dotDot = length == 2 && isDot(start) && isDot(start + 1);
#ifdef _WIN32
    if (start == 0 && end >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':')) {
        if (end == 2 && end < path.size())
            return RemovalReport::Failure::None;
        if (end == 2 || (end == 3 && isDot(2)))
            return RemovalReport::Failure::DriveCurrentFolder;
        if (end == 4 && isDot(2) && isDot(3))
            return RemovalReport::Failure::EndsInDot;
        return RemovalReport::Failure::None;
    }
#endif
    return dot || dotDot ? RemovalReport::Failure::EndsInDot : RemovalReport::Failure::None;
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
    if (const RemovalReport::Failure refused = endsInDotOrDotDot(path); refused != RemovalReport::Failure::None) {
        report.failAbout(refused, 0, [&] { return strFolderPath.left(2); });
        return false;
    }
    return removeFolder(path, report);
}
