#pragma once

namespace testing_support {

// Heap allocations made by this process so far, by any library or module in it: every form of
// operator new, and (outside the sanitizer build, whose runtime owns malloc) malloc and all its
// relatives. Frees are not counted. Link it only into a binary of its own: it replaces the
// process's allocation functions (on Windows: the C runtime's allocation functions as the
// program and our DLLs import them, whatever allocates through them, operator new included).
long AllocationCount() noexcept;

} // namespace testing_support
