#ifndef DELETEFOLDER_P_H
#define DELETEFOLDER_P_H

#include <QtCore/QString>

#include <atomic>
#include <cstddef>

namespace VellPublicPrivate
{

// A path separator of the system: "/", and on Windows "\" too.
inline bool isSeparator(QChar c)
{
#ifdef _WIN32
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

// Empties and removes the folder that @p path names, by the rules of
// DeleteFolder; deletefolder_unix.cpp and deletefolder_win.cpp each hold
// one. @p path is as the caller gave it, absolute or relative to the
// current folder, not cleaned: it is not empty, holds no NUL, its last
// component is neither "." nor "..", and on Windows that holds after a drive
// letter too ("X:.."), and the path is no drive letter alone. Each layer resolves it as its system
// does and refuses the root (every root of its system) itself, by what the
// path leads to rather than by how it is spelt.
// On false, @p reason (when not null) says why, as vellpublic_p.h describes.
bool removeFolder(const QString &path, QString *reason);

#ifndef _WIN32
// Bytes of one folder's listing (names, sort keys, entries) that the POSIX
// walk holds at once; a larger folder goes in batches. Tests lower it.
extern std::size_t listingBudget;
// Set once openat2 answered ENOSYS, so that the walk stops asking for it;
// tests set it to stand for an older system.
extern std::atomic<bool> noOpenat2;
#endif

} // namespace VellPublicPrivate

#endif // DELETEFOLDER_P_H
