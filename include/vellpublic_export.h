#ifndef VELLPUBLIC_EXPORT_H
#define VELLPUBLIC_EXPORT_H

#include <QtCore/qglobal.h>

/**
 * @file
 * The export macro of the library.
 */

/**
 * @def VELLPUBLIC_EXPORT
 * Marks what the library exports. VELLPUBLIC_LIBRARY is set while the library
 * itself is compiled; hosts see the same names as imports.
 */
#if defined(VELLPUBLIC_LIBRARY)
#define VELLPUBLIC_EXPORT Q_DECL_EXPORT
#else
#define VELLPUBLIC_EXPORT Q_DECL_IMPORT
#endif

#endif // VELLPUBLIC_EXPORT_H
