#ifndef FAILINGALLOCATION_H
#define FAILINGALLOCATION_H

// Replaces operator new in a test program that links failingallocation.cpp,
// so that a chosen allocation fails: the program's own, Qt's and the
// library's alike.

#include <QtTest/QTest>

#include <new>

namespace FailingAllocation
{

// The @p n-th allocation from now throws std::bad_alloc (1: the next one),
// and none after it; 0 turns failing off.
void failAt(long n);

// Runs @p call with its first allocation failing, then with its second,
// and so on, until a run in which none fails or a check of the test fails:
// @p before runs ahead of each run, @p after behind it. Gives how many runs
// met a failing allocation.
template<typename Before, typename Call, typename After> int failEachInTurn(Before before, Call call, After after)
{
    int failures = 0;
    for (long allocation = 1; allocation <= 10000; ++allocation) {
        before();
        if (QTest::currentTestFailed())
            break;
        bool failed = false;
        failAt(allocation);
        try {
            call();
        } catch (const std::bad_alloc &) {
            failed = true;
        }
        failAt(0);
        after();
        if (!failed || QTest::currentTestFailed())
            break;
        ++failures;
    }
    return failures;
}

} // namespace FailingAllocation

#endif // FAILINGALLOCATION_H
