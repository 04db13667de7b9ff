#ifndef VELLPUBLIC_LARGEFILE_P_H
#define VELLPUBLIC_LARGEFILE_P_H

// The POSIX sources open, stat and list files whose size or inode number
// needs 64 bits. On a 32-bit target that takes _FILE_OFFSET_BITS=64 before
// the first system header (the build sets it); without it glibc's 32-bit
// calls fail with EOVERFLOW and the file looks unreadable.

#ifndef _WIN32
#include <sys/types.h>

static_assert(sizeof(off_t) >= 8, "off_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) >= 8, "ino_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64");
#endif

#endif // VELLPUBLIC_LARGEFILE_P_H
