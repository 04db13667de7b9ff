#ifndef FAILINGALLOCATION_H
#define FAILINGALLOCATION_H

// Replaces operator new in a test program that links failingallocation.cpp,
// so that a chosen allocation fails: the program's own, Qt's and the
// library's alike.

namespace FailingAllocation
{

// The @p n-th allocation from now throws std::bad_alloc (1: the next one),
// and none after it; 0 turns failing off.
void failAt(long n);

} // namespace FailingAllocation

#endif // FAILINGALLOCATION_H
