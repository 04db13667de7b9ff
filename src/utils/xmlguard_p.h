#ifndef XMLGUARD_P_H
#define XMLGUARD_P_H

#include <QtCore/QtGlobal>

class QDomDocument;
class QIODevice;

namespace VellPublicPrivate
{

// Qt's DOM parser recurses once per level and overflows a 1 MB stack at a few
// thousand.
constexpr int MaxXmlDepth = 1024;
// What the tree may cost, by the measured cost of its nodes: a 32-bit host
// has 2 to 4 GB of address space.
constexpr qint64 MaxXmlTreeBytes = qint64(1) << 30;
// Characters that declared entities may add, beyond the file's own size.
constexpr qint64 MinXmlExpansion = qint64(1) << 24;

// Parses @p device, open for reading and @p size bytes long, into @p document
// as QDomDocument::setContent(QIODevice *, false) does: the same decoding, the
// same parser, the same tree. Gives false where that fails, and where the
// document nests deeper than MaxXmlDepth, its tree would cost more than
// MaxXmlTreeBytes or its entity references would expand to more than
// max(MinXmlExpansion, size) characters; the parse stops before it gets there.
bool setGuardedContent(QDomDocument &document, QIODevice *device, qint64 size);

} // namespace VellPublicPrivate

#endif // XMLGUARD_P_H
