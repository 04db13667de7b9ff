#include "jsonkeptmember_p.h"

#include "jsonnames_p.h"

#include <utility>
#include <vector>

using namespace VellPublicPrivate;

namespace
{

// std::sort of libstdc++ (GCC, which Qt 5 is built with on every platform
// we ship), step by step, over name indices compared as Qt 5 compares them.
// Its unguarded loops rely on a consistent order to stop inside the range;
// here they stop at the ends of the whole object instead and give up.
class Introsort
{
public:
    Introsort(const JsonNames &names, std::vector<int> &v)
        : m_names(names)
        , m_v(v)
        , m_size(ptrdiff_t(v.size()))
    {
    }

    bool sort()
    {
        if (m_size < 2)
            return true;
        if (!introsortLoop())
            return false;
        return finalInsertionSort();
    }

private:
    static constexpr ptrdiff_t Threshold = 16;

    // Of two names, and of the names at two places.
    bool less(int a, int b) const { return m_names.compare(a, b) < 0; }
    bool lessAt(ptrdiff_t i, ptrdiff_t j) const { return less(m_v[size_t(i)], m_v[size_t(j)]); }
    int &at(ptrdiff_t i) { return m_v[size_t(i)]; }
    void swap(ptrdiff_t i, ptrdiff_t j) { std::swap(at(i), at(j)); }

    static int floorLog2(ptrdiff_t n)
    {
        int log = 0;
        while (n >>= 1)
            ++log;
        return log;
    }

    // __introsort_loop, its recursion on the right part kept on a stack of
    // its own, taken in the same order.
    bool introsortLoop()
    {
        struct Range
        {
            ptrdiff_t first;
            ptrdiff_t last;
            int depth;
        };
        std::vector<Range> pending {{0, m_size, 2 * floorLog2(m_size)}};
        while (!pending.empty()) {
            Range range = pending.back();
            pending.pop_back();
            while (range.last - range.first > Threshold) {
                if (range.depth == 0) {
                    heapSort(range.first, range.last);
                    break;
                }
                --range.depth;
                ptrdiff_t cut;
                if (!partitionPivot(range.first, range.last, cut))
                    return false;
                pending.push_back({range.first, cut, range.depth});
                range.first = cut;
            }
        }
        return true;
    }

    bool partitionPivot(ptrdiff_t first, ptrdiff_t last, ptrdiff_t &cut)
    {
        const ptrdiff_t mid = first + (last - first) / 2;
        moveMedianToFirst(first, first + 1, mid, last - 1);
        return unguardedPartition(first + 1, last, first, cut);
    }

    void moveMedianToFirst(ptrdiff_t result, ptrdiff_t a, ptrdiff_t b, ptrdiff_t c)
    {
        if (lessAt(a, b)) {
            if (lessAt(b, c))
                swap(result, b);
            else if (lessAt(a, c))
                swap(result, c);
            else
                swap(result, a);
        } else if (lessAt(a, c)) {
            swap(result, a);
        } else if (lessAt(b, c)) {
            swap(result, c);
        } else {
            swap(result, b);
        }
    }

    bool unguardedPartition(ptrdiff_t first, ptrdiff_t last, ptrdiff_t pivot, ptrdiff_t &cut)
    {
        for (;;) {
            for (;; ++first) {
                if (first >= m_size)
                    return false;
                if (!lessAt(first, pivot))
                    break;
            }
            for (--last;; --last) {
                if (last < 0)
                    return false;
                if (!lessAt(pivot, last))
                    break;
            }
            if (!(first < last)) {
                cut = first;
                return true;
            }
            swap(first, last);
            ++first;
        }
    }

    bool finalInsertionSort()
    {
        if (m_size <= Threshold) {
            insertionSort(0, m_size);
            return true;
        }
        insertionSort(0, Threshold);
        for (ptrdiff_t i = Threshold; i < m_size; ++i) {
            if (!unguardedLinearInsert(i))
                return false;
        }
        return true;
    }

    void insertionSort(ptrdiff_t first, ptrdiff_t last)
    {
        for (ptrdiff_t i = first + 1; i < last; ++i) {
            if (lessAt(i, first)) {
                const int value = at(i);
                for (ptrdiff_t j = i; j > first; --j)
                    at(j) = at(j - 1);
                at(first) = value;
            } else {
                // Stops at first at the latest: value is not less than it.
                unguardedLinearInsert(i);
            }
        }
    }

    bool unguardedLinearInsert(ptrdiff_t last)
    {
        const int value = at(last);
        ptrdiff_t next = last - 1;
        for (;;) {
            if (next < 0)
                return false;
            if (!less(value, at(next)))
                break;
            at(last) = at(next);
            last = next;
            --next;
        }
        at(last) = value;
        return true;
    }

    // __partial_sort(first, last, last): __make_heap, then __sort_heap.
    void heapSort(ptrdiff_t first, ptrdiff_t last)
    {
        const ptrdiff_t size = last - first;
        if (size >= 2) {
            for (ptrdiff_t parent = (size - 2) / 2;; --parent) {
                adjustHeap(first, parent, size, at(first + parent));
                if (parent == 0)
                    break;
            }
        }
        while (last - first > 1) {
            --last;
            const int value = at(last);
            at(last) = at(first);
            adjustHeap(first, 0, last - first, value);
        }
    }

    void adjustHeap(ptrdiff_t first, ptrdiff_t hole, ptrdiff_t size, int value)
    {
        const ptrdiff_t top = hole;
        ptrdiff_t child = hole;
        while (child < (size - 1) / 2) {
            child = 2 * (child + 1);
            if (lessAt(first + child, first + child - 1))
                --child;
            at(first + hole) = at(first + child);
            hole = child;
        }
        if ((size & 1) == 0 && child == (size - 2) / 2) {
            child = 2 * (child + 1);
            at(first + hole) = at(first + child - 1);
            hole = child - 1;
        }
        // __push_heap
        ptrdiff_t parent = (hole - 1) / 2;
        while (hole > top && less(at(first + parent), value)) {
            at(first + hole) = at(first + parent);
            hole = parent;
            parent = (hole - 1) / 2;
        }
        at(first + hole) = value;
    }

    const JsonNames &m_names;
    std::vector<int> &m_v;
    const ptrdiff_t m_size;
};

} // namespace

int VellPublicPrivate::qt5KeptMember(const JsonNames &names, int first, int last, QLatin1String key)
{
    // With one name equal to the key and every name ordered as text, the
    // sort orders them all consistently and the search finds that one.
    int equal = NoSuchMember;
    int equals = 0;
    bool regular = true;
    for (int i = first; i < last; ++i) {
        if (names.compare(i, key) == 0) {
            equal = i;
            ++equals;
        }
        regular = regular && names.regular(i);
    }
    if (equals == 0 || (equals == 1 && regular))
        return equal;

    std::vector<int> v;
    v.reserve(size_t(last - first));
    for (int i = first; i < last; ++i)
        v.push_back(i);
    if (!Introsort(names, v).sort())
        return UnorderableMembers;

    // std::unique over the reversed members, which keeps the first of each
    // run there, the last one here, and compares with the one it kept.
    const auto equalNames = [&](int a, int b) { return names.compare(a, b) == 0; };
    const ptrdiff_t size = ptrdiff_t(v.size());
    const auto r = [&](ptrdiff_t i) -> int & { return v[size_t(size - 1 - i)]; };
    ptrdiff_t kept = size;
    for (ptrdiff_t i = 0; i + 1 < size; ++i) {
        if (equalNames(r(i), r(i + 1))) {
            ptrdiff_t dest = i;
            for (ptrdiff_t j = i + 2; j < size; ++j) {
                if (!equalNames(r(dest), r(j)))
                    r(++dest) = r(j);
            }
            kept = dest + 1;
            break;
        }
    }
    // What stays, in order: the last `kept` places.
    const ptrdiff_t begin = size - kept;

    // std::lower_bound with QJsonObject's own comparison.
    ptrdiff_t low = begin;
    ptrdiff_t count = kept;
    while (count > 0) {
        const ptrdiff_t half = count >> 1;
        const ptrdiff_t middle = low + half;
        if (names.compare(v[size_t(middle)], key) < 0) {
            low = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (low < size && names.compare(v[size_t(low)], key) == 0)
        return v[size_t(low)];
    return NoSuchMember;
}
