#pragma once

namespace testing_support {

// Heap allocations made by this process so far: every operator new, and (outside the sanitizer
// build, whose runtime owns malloc) every malloc, calloc and realloc, by any library or module.
long AllocationCount() noexcept;

} // namespace testing_support
