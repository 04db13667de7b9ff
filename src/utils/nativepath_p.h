#ifndef VELLPUBLIC_NATIVEPATH_P_H
#define VELLPUBLIC_NATIVEPATH_P_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace VellPublicPrivate
{

// A path in the form the system is handed it: the bytes of the file-name
// encoding on POSIX, the UTF-16 text itself on Windows.
#ifdef _WIN32
using NativePath = QString;
// UNICODE_STRING counts its bytes in a USHORT: 32,767 UTF-16 units at most.
constexpr qsizetype MaxNativePathUnits = 32767;
#else
using NativePath = QByteArray;
#endif

// Encodes @p path once, for every call that hands it to the system; every
// later check runs on @p native, never on the QString. False, with
// @p reason (when not null) saying why, when no native form names the file
// that @p path names: the path holds a NUL (the system would end it
// there), or on POSIX decoding its bytes does not give back exactly @p path
// (Qt 5 drops a lone surrogate and turns characters that the encoding lacks
// into "?": "/w/p/" + U+D800 would become "/w/p/"), or on Windows it is
// longer than the system takes. @p native is written only on success.
bool toNativePath(const QString &path, NativePath &native, QString *reason);

#ifdef _WIN32
// Whether @p native, a path as it goes to the system (a full or "\\?\"
// path made from a checked one, say), still fits what the system takes;
// false, with @p reason, when it is longer.
bool fitsTheSystem(const NativePath &native, QString *reason);
#endif

} // namespace VellPublicPrivate

#endif // VELLPUBLIC_NATIVEPATH_P_H
