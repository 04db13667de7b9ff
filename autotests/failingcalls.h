#ifndef FAILINGCALLS_H
#define FAILINGCALLS_H

// Interposes openat, open, statx and name_to_handle_at in a test program that links
// failingcalls.cpp, so that the library's calls fail or land where a case
// needs them: what a full descriptor table, an old kernel or a host's own
// descriptors do, made to happen at a chosen point.

#include <QByteArray>

#include <sys/types.h>

namespace FailingCalls
{

// openat of the entry @p name fails with @p error the next @p times times
// (-1: every time); the calls after that go through. Counts the calls for
// that name until the next reset(); after 1,000 failed ones in a row it
// fails with EACCES, so that a caller that retries for ever still ends.
void failOpenAt(const QByteArray &name, int error, int times);
int openAtCalls();

// statx fails with @p error; 0: it works.
void failStatx(int error);
// statx answers without the bits @p mask (STATX_MNT_ID, STATX_BTIME), as
// older kernels and file systems do.
void dropFromStatx(unsigned int mask);
// statx reports the inode number @p reusing as @p reused: a folder that got
// a removed folder's inode number.
void reportInodeAs(ino_t reusing, ino_t reused);

// name_to_handle_at fails with @p error (EOPNOTSUPP: a file system without
// file handles); 0: it works.
void failFileHandles(int error);

// open moves the descriptor it gives to @p lowest or above, leaving the
// low one free for the openat that comes next; -1: it does not.
void openAbove(int lowest);

// The descriptors 0 that open and openat gave since the last reset().
int openedAsZero();

// All calls go through again.
void reset();

} // namespace FailingCalls

#endif // FAILINGCALLS_H
