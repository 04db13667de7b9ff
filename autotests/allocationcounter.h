#ifndef ALLOCATIONCOUNTER_H
#define ALLOCATIONCOUNTER_H

#include <cstddef>

// Counts the calls of the C allocator made by every module of the process,
// the dynamic loader included, between start and stop. Link
// allocationcounter.cpp into the executable (it replaces malloc and its
// kin, forwarding to the C library's own); glibc only, and not together with
// a sanitizer, which replaces them too.
namespace AllocationCounter
{

struct Counts
{
    std::size_t mallocs = 0; // malloc, and realloc of a null pointer
    std::size_t callocs = 0;
    std::size_t aligned = 0; // memalign, posix_memalign, aligned_alloc, valloc
    std::size_t reallocs = 0; // realloc of a live block
    std::size_t frees = 0; // free of a non-null pointer, realloc to size 0

    // Every call that obtained a new block.
    std::size_t allocations() const { return mallocs + callocs + aligned; }
};

// Starts counting from zero.
void start();
// Stops counting and returns what was counted since start().
Counts stop();

} // namespace AllocationCounter

#endif // ALLOCATIONCOUNTER_H
