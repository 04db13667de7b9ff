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

// std::stable_sort's buffer, in Qt 6's JSON parser among others, comes from
// the nothrow form and goes back through the plain delete above: both must
// be this file's, or a sanitizer sees malloc's blocks freed as its own.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}

// The array forms, which the library's read blocks take: without them a
// sanitizer's own operator new[] would serve those, past the countdown.
void *operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete[](void *block) noexcept
{
    std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}
