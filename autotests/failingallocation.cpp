#include "failingallocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// The allocations still to go until the one that fails; 0: none fails.
std::atomic<long> countdown {0};
} // namespace

void FailingAllocation::failAt(long n)
{
    countdown.store(n > 0 ? n : 0);
}

void *operator new(std::size_t size)
{
    if (countdown.load(std::memory_order_relaxed) > 0 && countdown.fetch_sub(1) == 1)
        throw std::bad_alloc();
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}
