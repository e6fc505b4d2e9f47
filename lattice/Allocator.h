#pragma once

#include <cstddef>

#include "lattice/LatticeApi.h"

// The host's run-time allocator: every channel object lives in memory from here, so that whoever
// created a channel (host or module) and whoever destroys it agree on where its memory goes.
namespace lattice::allocator {

// Null when the allocator is exhausted (see FailAfter).
LATTICE_API void* Allocate(std::size_t size) noexcept;
LATTICE_API void Free(void* memory) noexcept;

// Lets the next `successes` allocations through and fails every one after them; a negative count
// never fails (the default).
LATTICE_API void FailAfter(int successes) noexcept;

struct Counts {
    long allocations; // successful ones
    long frees;
    long failures;
};
LATTICE_API Counts GetCounts() noexcept;

} // namespace lattice::allocator
