#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The executable's allocation functions are the ones the dynamic linker binds every library and
// module to, so these see allocations made inside the host stand-in and the modules too. Each
// counts, then hands the request on; memory from here is freed by the usual free.

namespace {

// Constant-initialised: ready before the process's first allocation.
std::atomic<long> allocations{0};

void Count() noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace testing_support {
long AllocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}
} // namespace testing_support

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);

__attribute__((visibility("default"))) void* malloc(std::size_t size) noexcept {
    Count();
    return __libc_malloc(size);
}
__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) noexcept {
    Count();
    return __libc_calloc(count, size);
}
__attribute__((visibility("default"))) void* realloc(void* memory, std::size_t size) noexcept {
    Count();
    return __libc_realloc(memory, size);
}
}
#define RAW_MALLOC __libc_malloc
#else
#define RAW_MALLOC std::malloc
#endif

namespace {
void* Allocate(std::size_t size) noexcept {
    Count();
    return RAW_MALLOC(size == 0 ? 1 : size);
}
void* AllocateOrThrow(std::size_t size) {
    void* memory = Allocate(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
} // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
