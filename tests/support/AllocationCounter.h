#pragma once

// Counts heap allocations made by the current thread while a scope is open.
// Linked only into test binaries that replace the global allocation functions
// (AllocationCounter.cpp).

#include <cstddef>

namespace sorvane::test
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations made by this thread since the scope opened. */
    size_t count() const;

private:
    size_t startCount;
    bool wasCounting;
};

} // namespace sorvane::test
