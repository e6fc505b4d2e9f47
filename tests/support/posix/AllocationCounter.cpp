/*
 * Counts the process's heap requests, so that a test can tell how many a stretch of code makes.
 * Each allocating function adds to one shared atomic, then goes to an allocator beneath the
 * counted layer. The operators reach it through the Raw functions, not through malloc, so one new
 * counts once; frees leave the count alone. The preprocessor picks what the Raw functions call:
 * glibc's internal names, or the malloc family under AddressSanitizer, where direct calls to
 * malloc go uncounted.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The executable's allocation functions are the ones the dynamic linker binds every library and
// module to, so these see allocations made inside the host stand-in and the modules too. Each
// counts, then hands the request to glibc's own allocator, so memory from either side may be
// freed by the other. Under AddressSanitizer, whose runtime owns malloc and its relatives, only
// operator new is replaced, and it hands on to the sanitizer's malloc.

namespace {

// Constant-initialised: ready before the process's first allocation.
std::atomic<long> allocations{0};

// Runs inside malloc, so it must not allocate itself. Relaxed order is enough: only the number
// matters, and no other data is published through it.
void Count() noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace testing_support {
// The total never falls and is never reset, so a stretch of code is measured by the difference of
// two readings, other threads' allocations included.
long AllocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}
} // namespace testing_support

// Keeps these functions visible to the dynamic linker even in a build that hides symbols by
// default; libraries could not bind to hidden ones.
#define COUNTER_EXPORT __attribute__((visibility("default")))

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// glibc's entry points beneath the public names. Calling malloc from its own replacement would
// recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* memory);

COUNTER_EXPORT void* malloc(std::size_t size) noexcept {
    Count();
    return __libc_malloc(size);
}
COUNTER_EXPORT void* calloc(std::size_t count, std::size_t size) noexcept {
    Count();
    return __libc_calloc(count, size);
}
COUNTER_EXPORT void* realloc(void* memory, std::size_t size) noexcept {
    Count();
    return __libc_realloc(memory, size);
}
COUNTER_EXPORT void* reallocarray(void* memory, std::size_t count, std::size_t size) noexcept {
    std::size_t total = 0;
    // A product that does not fit, such as 2^33 times 2^33 in 64 bits, would wrap to 0. It is
    // refused uncounted, and the caller's old block stays valid.
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    Count();
    return __libc_realloc(memory, total);
}
COUNTER_EXPORT void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Count();
    return __libc_memalign(alignment, size);
}
COUNTER_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Count();
    return __libc_memalign(alignment, size);
}
COUNTER_EXPORT int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    // Alignment must be a power of two no smaller than a pointer: 24 fails because 24 & 23 is 16,
    // and 0 fails the first test. Refused calls are not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    Count();
    void* memory = __libc_memalign(alignment, size);
    // The error is the return value, and *result is left as it was.
    if (memory == nullptr)
        return ENOMEM;
    *result = memory;
    return 0;
}
COUNTER_EXPORT void* valloc(std::size_t size) noexcept {
    Count();
    return __libc_valloc(size);
}
COUNTER_EXPORT void* pvalloc(std::size_t size) noexcept {
    Count();
    return __libc_pvalloc(size);
}
COUNTER_EXPORT void free(void* memory) noexcept {
    __libc_free(memory);
}
} // extern "C"

namespace {
void* RawAllocate(std::size_t size) noexcept {
    return __libc_malloc(size);
}
void* RawAllocateAligned(std::size_t alignment, std::size_t size) noexcept {
    return __libc_memalign(alignment, size);
}
void RawFree(void* memory) noexcept {
    __libc_free(memory);
}
} // namespace
#else
namespace {
void* RawAllocate(std::size_t size) noexcept {
    return std::malloc(size);
}
// Turns posix_memalign's error code into null, so failure looks the same to the callers in both
// builds.
void* RawAllocateAligned(std::size_t alignment, std::size_t size) noexcept {
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}
void RawFree(void* memory) noexcept {
    std::free(memory);
}
} // namespace
#endif

namespace {
// new of zero bytes must give a non-null pointer, which malloc(0) need not, so one byte is
// requested. Counting comes first, so failed attempts count too.
void* Allocate(std::size_t size) noexcept {
    Count();
    return RawAllocate(size == 0 ? 1 : size);
}
// Takes the size first, as operator new does, while RawAllocateAligned takes the alignment first;
// both are std::size_t there, so a swap would still compile.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    Count();
    return RawAllocateAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void* OrThrow(void* memory) {
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
} // namespace

COUNTER_EXPORT void* operator new(std::size_t size) {
    return OrThrow(Allocate(size));
}
COUNTER_EXPORT void* operator new[](std::size_t size) {
    return OrThrow(Allocate(size));
}
COUNTER_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
COUNTER_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
COUNTER_EXPORT void* operator new(std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
COUNTER_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
COUNTER_EXPORT void* operator new(std::size_t size, std::align_val_t alignment,
                                  const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
COUNTER_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment,
                                    const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

// Each delete form ends in RawFree, to match the Raw functions behind new. Under AddressSanitizer,
// malloc's memory given to the sanitizer's own operator delete would be reported as a mismatch.
COUNTER_EXPORT void operator delete(void* memory) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete[](void* memory) noexcept {
    RawFree(memory);
}
// The size is not needed to free the block, and for a zero-byte new it differs from the one byte
// requested.
COUNTER_EXPORT void operator delete(void* memory, std::size_t) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete[](void* memory, std::size_t) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete(void* memory, const std::nothrow_t&) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete(void* memory, std::align_val_t) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete[](void* memory, std::align_val_t) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete(void* memory, std::align_val_t,
                                    const std::nothrow_t&) noexcept {
    RawFree(memory);
}
COUNTER_EXPORT void operator delete[](void* memory, std::align_val_t,
                                      const std::nothrow_t&) noexcept {
    RawFree(memory);
}
