#ifndef VELLPUBLIC_EXPORT_H
#define VELLPUBLIC_EXPORT_H

#include <QtCore/qglobal.h>

// VELLPUBLIC_LIBRARY is set while the library itself is compiled.
#if defined(VELLPUBLIC_LIBRARY)
#define VELLPUBLIC_EXPORT Q_DECL_EXPORT
#else
#define VELLPUBLIC_EXPORT Q_DECL_IMPORT
#endif

#endif // VELLPUBLIC_EXPORT_H
