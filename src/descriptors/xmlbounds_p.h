#ifndef XMLBOUNDS_P_H
#define XMLBOUNDS_P_H

#include <QtCore/QtGlobal>

namespace VellPublicPrivate
{

// What the XML descriptor reader holds or expands, at most. Past a bound the
// document is refused ("refused: ..."): each lies far above what a real
// descriptor needs, and together they keep a reading under 64 MB.

// Characters that entity references make the reader read, over the whole
// document (each character of an inserted replacement text once, however
// deep). A real descriptor inserts none or a few hundred.
constexpr qint64 MaxXmlExpansion = qint64(1) << 25;

// Bytes that the declared entities take: their names and values as UTF-16,
// and the reader's records and index of them.
constexpr qint64 MaxXmlEntityBytes = qint64(1) << 24;

// Open elements, and open brackets of one content model in the internal
// subset: each costs a few bytes of the reader's own stack.
constexpr int MaxXmlDepth = 1 << 19;

// Characters of the names of the open elements, all together: the reader
// keeps them to match each end tag.
constexpr qint64 MaxXmlOpenNameCharacters = qint64(1) << 21;

// The longest element or entity name that the reader keeps.
constexpr int MaxXmlNameLength = 1 << 16;

} // namespace VellPublicPrivate

#endif // XMLBOUNDS_P_H
