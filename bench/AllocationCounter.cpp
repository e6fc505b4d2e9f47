/*
 * Keeps one process-wide tally of heap allocation calls. The malloc family and the forms of
 * operator new add one to a shared atomic and forward to a __libc_ entry point, while free and the
 * forms of operator delete forward to __libc_free and leave the tally alone. A caller reads it
 * before and after a piece of work and takes the difference. It counts calls, not bytes or live
 * blocks, so a request that glibc then refuses has still been counted.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <malloc.h>

// Every allocation function of the process is replaced here, so that allocations made inside the
// host stand-in and the loaded modules are seen too: the executable's definitions are the ones
// the dynamic linker binds every library to. Each one counts, then hands the request to glibc's
// own allocator, so memory from either side may be freed by the other.

extern "C" {
// These names reach glibc's allocator directly. Calling malloc or free from the replacements below
// would land in the replacements again and recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* memory);
}

namespace {

// Constant-initialised, so it is ready before the first allocation of the process.
std::atomic<long> allocations{0};

void Count() noexcept {
    // Relaxed order is enough because no other data is published through the counter; the atomic
    // add alone keeps concurrent increments from being lost.
    allocations.fetch_add(1, std::memory_order_relaxed);
}

void* NewOrThrow(std::size_t size) {
    Count();
    // malloc(0) may return null, which would read as a failure below, so an empty request asks for
    // 1 byte. Going to __libc_malloc and not malloc also keeps one new from counting twice.
    void* memory = __libc_malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void* AlignedNewOrThrow(std::size_t size, std::align_val_t alignment) {
    Count();
    void* memory = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

} // namespace

namespace bench {
long AllocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}
} // namespace bench

// Default visibility keeps these symbols exported even in a build with hidden visibility, so that
// shared libraries can bind to them.
#define BENCH_EXPORT __attribute__((visibility("default")))

extern "C" {

BENCH_EXPORT void* malloc(std::size_t size) noexcept {
    Count();
    return __libc_malloc(size);
}

BENCH_EXPORT void* calloc(std::size_t count, std::size_t size) noexcept {
    Count();
    return __libc_calloc(count, size);
}

BENCH_EXPORT void* realloc(void* memory, std::size_t size) noexcept {
    Count();
    return __libc_realloc(memory, size);
}

BENCH_EXPORT void* reallocarray(void* memory, std::size_t count, std::size_t size) noexcept {
    std::size_t total = 0;
    // A product that wraps would yield a block far too small: 2^61 elements of 8 bytes come to
    // 2^64, which is 0 in a 64-bit size_t. Such a call fails uncounted and leaves the old block as
    // it was.
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    Count();
    return __libc_realloc(memory, total);
}

BENCH_EXPORT void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Count();
    return __libc_memalign(alignment, size);
}

BENCH_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Count();
    return __libc_memalign(alignment, size);
}

BENCH_EXPORT int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    // The alignment must be a power of two no smaller than a pointer: 24 & 23 is 16, so 24 is
    // refused, while 32 & 31 is 0 and passes. Errors come back as the return value, and *result is
    // written only on success.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    Count();
    void* memory = __libc_memalign(alignment, size);
    if (memory == nullptr)
        return ENOMEM;
    *result = memory;
    return 0;
}

BENCH_EXPORT void* valloc(std::size_t size) noexcept {
    Count();
    return __libc_valloc(size);
}

BENCH_EXPORT void* pvalloc(std::size_t size) noexcept {
    Count();
    return __libc_pvalloc(size);
}

BENCH_EXPORT void free(void* memory) noexcept {
    __libc_free(memory);
}

} // extern "C"

BENCH_EXPORT void* operator new(std::size_t size) {
    return NewOrThrow(size);
}
BENCH_EXPORT void* operator new[](std::size_t size) {
    return NewOrThrow(size);
}
// The nothrow forms hand back glibc's null as it is, so they cannot go through NewOrThrow.
BENCH_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count();
    return __libc_malloc(size == 0 ? 1 : size);
}
BENCH_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Count();
    return __libc_malloc(size == 0 ? 1 : size);
}
BENCH_EXPORT void* operator new(std::size_t size, std::align_val_t alignment) {
    return AlignedNewOrThrow(size, alignment);
}
BENCH_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AlignedNewOrThrow(size, alignment);
}
BENCH_EXPORT void* operator new(std::size_t size, std::align_val_t alignment,
                                const std::nothrow_t&) noexcept {
    Count();
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
BENCH_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment,
                                  const std::nothrow_t&) noexcept {
    Count();
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

BENCH_EXPORT void operator delete(void* memory) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete[](void* memory) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete(void* memory, std::size_t) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete[](void* memory, std::size_t) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete(void* memory, const std::nothrow_t&) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    __libc_free(memory);
}
// The alignment is not needed here: glibc's free takes memalign blocks by the pointer alone.
BENCH_EXPORT void operator delete(void* memory, std::align_val_t) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete[](void* memory, std::align_val_t) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    __libc_free(memory);
}
BENCH_EXPORT void operator delete[](void* memory, std::align_val_t,
                                    const std::nothrow_t&) noexcept {
    __libc_free(memory);
}
