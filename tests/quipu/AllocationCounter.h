#pragma once

namespace quipu_testing {

// Heap allocations made by this process so far: every operator new, and (outside the sanitizer
// build, whose runtime owns malloc) every malloc, calloc and realloc, by any library or module.
long AllocationCount() noexcept;

} // namespace quipu_testing
