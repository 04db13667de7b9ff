#ifndef XMLBOUNDS_P_H
#define XMLBOUNDS_P_H

#include <QtCore/QtGlobal>

namespace VellPublicPrivate
{

// What the XML descriptor reader lets Qt's reader do. Beyond each, the
// document is refused before the reader has done it.

// The reader recurses once per element level (240 to 340 bytes of stack a
// level on Qt 5, 480 on Qt 6), and once per bracket of a content model in
// the internal subset (about 100 bytes).
constexpr int MaxXmlDepth = 1024;
constexpr int MaxXmlBrackets = 256;

// The reader keeps a start tag's attributes in a list, some 150 bytes each.
constexpr int MaxXmlAttributes = 1 << 18;

// Characters of replacement text that the reader inserts for entity
// references, counted as it inserts them: a quote in a text inserted into an
// attribute or entity value counts as the six characters of its escape, a
// parameter entity in the subset with the two spaces around it.
constexpr qint64 MaxXmlInserted = qint64(1) << 24;

// The reader checks each new general entity against every entity declared
// before it, and strikes each reference out of its text one by one: the
// declarations and references of the internal subset times its characters
// (its own and those inserted into it).
constexpr qint64 MaxXmlSubsetWork = qint64(1) << 26;

} // namespace VellPublicPrivate

#endif // XMLBOUNDS_P_H
