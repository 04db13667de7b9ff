/*
 * Replaces the process's C allocation functions with wrappers that forward to glibc and, while a
 * shared flag is set, add to one atomic counter per kind of call. start() zeroes the counters and
 * raises the flag; stop() lowers it and copies them out. The counters are process-wide, so
 * measurements cannot overlap or nest.
 */
#include "allocationcounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <malloc.h>

// glibc's own allocator, which these replacements forward to.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void __libc_free(void *p);
}

namespace
{

// Constant-initialized, so allocations made before main() already find valid values.
std::atomic<bool> counting {false};
std::atomic<std::size_t> mallocs {0};
std::atomic<std::size_t> callocs {0};
std::atomic<std::size_t> aligned {0};
std::atomic<std::size_t> reallocs {0};
std::atomic<std::size_t> frees {0};

// Relaxed order is enough: each counter needs only atomic increments and orders no other data.
void count(std::atomic<std::size_t> &counter)
{
    if (counting.load(std::memory_order_relaxed))
        counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void AllocationCounter::start()
{
    // Zeroed before the flag goes up, so the reset wipes no call counted in this run.
    mallocs = callocs = aligned = reallocs = frees = 0;
    counting = true;
}

AllocationCounter::Counts AllocationCounter::stop()
{
    counting = false;
    Counts counts;
    counts.mallocs = mallocs;
    counts.callocs = callocs;
    counts.aligned = aligned;
    counts.reallocs = reallocs;
    counts.frees = frees;
    return counts;
}

extern "C" {

void *malloc(size_t size) noexcept
{
    count(mallocs);
    return __libc_malloc(size);
}

void *calloc(size_t count_, size_t size) noexcept
{
    count(callocs);
    return __libc_calloc(count_, size);
}

void *realloc(void *p, size_t size) noexcept
{
    // Tested in this order, realloc(nullptr, 0) counts as a malloc, not a free.
    if (!p)
        count(mallocs);
    else if (size == 0)
        count(frees);
    else
        count(reallocs);
    return __libc_realloc(p, size);
}

void free(void *p) noexcept
{
    if (p)
        count(frees);
    __libc_free(p);
}

void *memalign(size_t alignment, size_t size) noexcept
{
    count(aligned);
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) noexcept
{
    count(aligned);
    return __libc_memalign(alignment, size);
}

void *valloc(size_t size) noexcept
{
    count(aligned);
    return __libc_valloc(size);
}

int posix_memalign(void **result, size_t alignment, size_t size) noexcept
{
    // On a 64-bit system, 24 passes the first test but fails the second, as 24 & 23 is 16.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    count(aligned);
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *result = p;
    return 0;
}

} // extern "C"
