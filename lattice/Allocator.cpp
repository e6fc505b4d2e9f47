/*
 * Wraps malloc and free with counters and an optional countdown that makes allocation fail on
 * demand, all kept in process-wide state.
 */
#include "lattice/Allocator.h"

#include <cstdlib>

namespace lattice::allocator {

namespace {
int successesLeft = -1;
Counts counts{0, 0, 0};
} // namespace

void* Allocate(std::size_t size) noexcept {
    if (successesLeft == 0) {
        ++counts.failures;
        return nullptr;
    }
    // malloc(0) may return null, which would count as a failure, so zero asks for one byte.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        ++counts.failures;
        return nullptr;
    }
    if (successesLeft > 0)
        --successesLeft;
    ++counts.allocations;
    return memory;
}

void Free(void* memory) noexcept {
    if (memory == nullptr)
        return;
    ++counts.frees;
    std::free(memory);
}

void FailAfter(int successes) noexcept {
    successesLeft = successes < 0 ? -1 : successes;
}

Counts GetCounts() noexcept {
    return counts;
}

} // namespace lattice::allocator
