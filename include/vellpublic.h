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
 * at once, and so does a path that holds a NUL. An XML descriptor is read
 * with Qt 5's XML reader on every build (Qt 6 builds take it from
 * Core5Compat), without building a tree, and gives the answer of a
 * QDomDocument reading. It gives 0 as well, unread beyond the point where it
 * would cost the host, when it holds elements nested deeper than 1,024
 * levels, content model brackets nested deeper than 256, more than 262,144
 * attributes in one start tag, entity references that insert more than
 * 2^24 characters of replacement text, or general entity declarations that
 * would cost the reader more than 2^26 steps to check; and when more than
 * 1 GiB can be read from it. A JSON descriptor gives 0 unparsed when more
 * than 1 MiB can be read from it (Qt's JSON parser cannot report running
 * out of memory); where an object repeats a member name, every build keeps
 * the one that Qt 5 keeps. A failed allocation gives 0; nothing is thrown.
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
 * as separator. Returns an empty string when there is no temporary location,
 * when that location, encoded, names another folder than TMPDIR does (TMPDIR
 * or a folder it leads to through links has a name that does not survive
 * decoding), or when the folder could not be created: check for it, as an
 * empty path stands for the current folder. The caller removes the folder.
 */
VELLPUBLIC_EXPORT QString GetUnpackDirectory();

/**
 * Removes the folder @p strFolderPath with everything in it that the caller
 * may read and write, in name order, depth first, and then the folder itself
 * (not its parents). Returns true when the folder itself was removed; false
 * for an empty path, a path with a NUL, a last component "." or "..", a path
 * that names no folder, the root however it is spelt, or a folder that could
 * not be emptied. The system resolves the path, ".." included.
 *
 * Symbolic links (and junctions) are never followed: one inside the folder
 * is removed as a link, whatever it leads to. When @p strFolderPath itself is
 * a link, nothing is removed and the result is false. FIFOs, sockets and
 * devices listed inside are left in place, and so are a folder on another
 * mount and the process's root met inside; the folder then stays too.
 *
 * On POSIX systems the walk acts only through folders it holds open, so a
 * folder swapped for a link meanwhile leads nowhere. What no system call
 * guards: a file or link replaced by a FIFO, socket or device before its turn
 * is unlinked in its place (never opened); an empty folder put in place of
 * the named folder, or of a sub-folder, between the last check and its
 * removal is removed instead, and the result is then true. Without mount ids
 * (Linux before 5.6 on a file system without file handles), a bind mount
 * from the same file system inside the folder is entered and emptied.
 * docs/folder-removal.md has the details.
 */
VELLPUBLIC_EXPORT bool DeleteFolder(const QString &strFolderPath);

#endif // VELLPUBLIC_H
