#ifndef DELETEFOLDER_P_H
#define DELETEFOLDER_P_H

#include "nativepath_p.h"
#ifndef _WIN32
#include "listing_unix_p.h"
#endif

#include <QtCore/QString>

#include <atomic>
#include <cstddef>

namespace VellPublicPrivate
{

class RemovalReport;

// A path separator of the system: "/", and on Windows "\" too.
template<typename Char> inline bool isSeparator(Char c)
{
#ifdef _WIN32
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == '/';
#endif
}

// Where the last component of @p path lies, [@p start, @p end), trailing
// separators aside.
template<typename Path> inline void findLastComponent(const Path &path, qsizetype &start, qsizetype &end)
{
    end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1)))
        --end;
    start = end;
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
}

// DeleteFolder, with what it finds written to @p report: the front's checks
// (an empty path, the shared path check, a last component "." or "..")
// and then removeFolder.
bool deleteFolder(const QString &path, RemovalReport &report);

// Empties and removes the folder that @p path names, by the rules of
// DeleteFolder; deletefolder_unix.cpp and deletefolder_win.cpp each hold
// one. @p path is the caller's, as the shared path check encoded it,
// absolute or relative to the current folder, not cleaned: it is not empty,
// holds no NUL, its last component is neither "." nor "..", and on Windows
// that holds after a drive letter too ("X:.."), and the path is no drive
// letter alone. Each layer resolves it as its system does and refuses the
// root (every root of its system) itself, by what the path leads to rather
// than by how it is spelt. On false, @p report says why.
bool removeFolder(const NativePath &path, RemovalReport &report);

#ifndef _WIN32
// Set once openat2 answered ENOSYS, so that the walk stops asking for it;
// tests set it to stand for an older system.
extern std::atomic<bool> noOpenat2;
#endif

} // namespace VellPublicPrivate

#endif // DELETEFOLDER_P_H
