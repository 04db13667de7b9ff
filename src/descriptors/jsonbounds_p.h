#ifndef JSONBOUNDS_P_H
#define JSONBOUNDS_P_H

#include <QtCore/QtGlobal>

namespace VellPublicPrivate
{

// What the JSON descriptor reader holds beyond a block: the member names of
// the top-level object and of the "data" object it is in, which Qt 5's
// choice among repeated names needs whole, and the first characters of each
// "subject" that may be the one kept. Descriptors have a few of each; the
// reading stops, refused, beyond either bound.
constexpr int MaxJsonHeldNames = 1 << 18;
// In the bytes Qt 5 stores of a name: its UTF-8, or two a UTF-16 unit once
// it holds an escape; two a character of a "subject" kept.
constexpr qint64 MaxJsonHeldBytes = qint64(1) << 24;

} // namespace VellPublicPrivate

#endif // JSONBOUNDS_P_H
