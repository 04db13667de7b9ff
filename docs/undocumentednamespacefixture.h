#ifndef UNDOCUMENTEDNAMESPACEFIXTURE_H
#define UNDOCUMENTEDNAMESPACEFIXTURE_H

/**
 * @file
 * A public header with a namespace that has no doc comment, though all it
 * holds has one: Doxygen drops it silently, and the API reference check must
 * refuse it.
 */

namespace UndocumentedNamespace
{
/** A documented constant in an undocumented namespace. */
inline const int DocumentedValue = 1;
} // namespace UndocumentedNamespace

#endif // UNDOCUMENTEDNAMESPACEFIXTURE_H
