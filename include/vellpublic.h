#ifndef VELLPUBLIC_H
#define VELLPUBLIC_H

#include "qpublicdata.h"
#include "vellpublic_export.h"

#include <QtCore/QString>

/**
 * @file
 * The library's class VellPublic and its free functions. Includes
 * qpublicdata.h, the registry.
 */

/**
 * The class that carries the library's name. It holds no state and nothing
 * in the library uses it.
 */
class VELLPUBLIC_EXPORT VellPublic
{
public:
    /** Does nothing. */
    VellPublic();
    /** Copies nothing; there is no state. */
    VellPublic(const VellPublic &) = default;
    /** Moves nothing; there is no state. */
    VellPublic(VellPublic &&) = default;

    /** Returns this object; there is nothing to copy. */
    VellPublic &operator=(const VellPublic &);
    /** Returns this object; there is nothing to move. */
    VellPublic &operator=(VellPublic &&);
};

/**
 * Returns the DB type of the project file @p strFilePath, 0 when it is not
 * recognised. A ".json" or ".xml" file (any letter case) is opened and read
 * as a project descriptor; any other file is judged by its suffix alone and
 * need not exist. May create the registry (QPublicData::Instance): for a
 * suffix, and for a JSON descriptor that names a subject.
 *
 * Letter case is ignored for the suffix and for a JSON descriptor's subject
 * code, which are upper-cased before the table lookup: "site.vas5" and
 * "SITE.Vas5" both give 12, and a descriptor whose subject is "vass" gives
 * 14, as one with "VASS" does. The registry's own
 * lookups, QPublicData::GetProjectDBType() and
 * QPublicData::GetProjectJsonDBType(), match exactly: "vas5" gives 0 there.
 *
 * A descriptor is opened only if it is a regular file once links are
 * followed and not larger than 1 GiB; a FIFO, a device or a folder gives 0
 * at once, and so does a path that holds a NUL or that the file-name encoding
 * does not give back unchanged (a lone UTF-16 surrogate, which Qt 5 drops or
 * turns into "?", would open another file).
 *
 * An XML descriptor is read once, without building a tree, by the library's
 * own reader, which gives the answer of a QDomDocument reading on Qt 5.15 on
 * every build (the same bytes, the same answer on Qt 6); its memory does not
 * grow with the file. It gives 0 as well, read no further, when its entity
 * references insert more than 2^25 characters, its declared entities take
 * more than 16 MiB, it nests elements or content-model brackets deeper than
 * 524,288 levels, its open elements' names hold more than 2,097,152
 * characters, a name is longer than 65,536 characters, or more than 1 GiB
 * can be read from it.
 *
 * A JSON descriptor gives the answer of the plain reading on Qt 5.15 (the
 * file read whole in text mode, QJsonDocument::fromJson, "subject" of
 * "data" upper-cased and looked up) on every build, Qt 6 included: the
 * library reads it with a reader of its own that follows Qt 5.15's rules,
 * once, in blocks of 64 KiB, with no tree, so that a descriptor of any size
 * up to 1 GiB costs little memory and time in proportion to its size. Where an
 * object repeats a member name, the one that Qt 5 keeps counts, which beyond
 * 16 members is often not the file's last. It gives 0, refused, when more
 * than 1 GiB can be read from it, when the top-level object and its "data"
 * object have more than 262,144 member names, or names of more than 16 MiB,
 * and when their names compare so inconsistently that Qt 5's own reading
 * would be undefined. A failed allocation gives 0; nothing is thrown.
 */
VELLPUBLIC_EXPORT int GetDBTypeByFile(const QString &strFilePath);

/**
 * Formats @p dValue in fixed-point notation with @p nPrecision decimals and,
 * for a positive precision, trims trailing zeros and a bare decimal point:
 * Double2String(2.5, 3) is "2.5". A magnitude of at most 1e-10, or a NaN,
 * gives "0"; infinities give "inf" and "-inf".
 *
 * A negative precision gives six decimals, untrimmed: Double2String(2.5, -1)
 * is "2.500000"; only -128 (QLocale::FloatingPointShortest) gives as many
 * decimals as it takes to read back the same double, "2.5". A precision
 * above 1074 counts as 1074: no double has more decimals, and Qt's
 * formatting fails for huge precisions.
 */
VELLPUBLIC_EXPORT QString Double2String(const double &dValue, const int &nPrecision);

/**
 * Creates a new, empty, owner-only folder named after a fresh UUID ("{...}")
 * directly under the first temporary location and returns its path, with "/"
 * as separator. Returns an empty string when there is no temporary location
 * (TMPDIR names a missing folder, say), when that location, encoded, names
 * another folder than TMPDIR does (TMPDIR or a folder it leads to through
 * links has a name that does not survive decoding), when the path would not
 * survive the file-name encoding, or when the folder could not be created:
 * check for it, as an empty path stands for the current folder. The caller
 * removes the folder.
 */
VELLPUBLIC_EXPORT QString GetUnpackDirectory();

/**
 * Removes the folder @p strFolderPath with everything in it that the caller
 * may read and write, in name order (that of QDir::Name), depth first, and
 * then the folder itself (not its parents). Returns true only when that
 * folder is gone: after its removal it is looked for again, and a folder
 * that was emptied but moved away meanwhile, with another put in its place,
 * gives false. False too for an empty path, a path with a NUL, a path that
 * the file-name encoding does not give back unchanged (Qt 5 drops a lone
 * UTF-16 surrogate, which would name another folder; on Windows, a path
 * longer than 32,767 UTF-16 units), a last component "." or "..", a path
 * that names no folder, the root however it is spelt, or a folder that
 * could not be emptied. The system resolves the path, ".." included.
 *
 * Symbolic links (and junctions) are never followed: one inside the folder
 * is removed as a link, whatever it leads to. When @p strFolderPath itself is
 * a link, nothing is removed and the result is false. FIFOs, sockets and
 * devices listed inside are left in place, and so are a folder on another
 * mount and the process's root met inside; the folder then stays too. An
 * entry made after its folder was listed is not removed, even one that
 * reuses a removed entry's name or inode number: it keeps its folder.
 *
 * Each folder is read once, however many entries it holds; memory stays
 * within a bound (64 MiB of names, which names that share their beginnings
 * stretch) plus 8 bytes per entry, and a folder past it is read again for
 * each further batch of names.
 *
 * On POSIX systems the walk acts only through folders it holds open, so a
 * folder swapped for a link meanwhile leads nowhere. What no system call
 * guards: a file or link replaced by a FIFO, socket or device before its turn
 * is unlinked in its place (never opened); an empty sub-folder put in place
 * of one between the last check and its removal is removed instead. Without
 * mount ids (Linux before 5.6 on a file system without file handles), a bind
 * mount from the same file system inside the folder is entered and emptied.
 * docs/folder-removal.md has the details; the vellpublic program prints the
 * reason behind a false.
 *
 * On Windows the path is refused when the system's resolution would change
 * its last component (trailing dots or spaces; "T:..." is T:'s current
 * folder) or read it as a device ("CON", "con.txt"); such a folder is
 * removed by its "\\?\" path, which is taken as it is. "T:" and "T:." are
 * refused. A folder held open by another program without sharing its
 * removal, or the process's current folder, is emptied and stays (false).
 * docs/windows-removal.md has the details.
 */
VELLPUBLIC_EXPORT bool DeleteFolder(const QString &strFolderPath);

#endif // VELLPUBLIC_H
