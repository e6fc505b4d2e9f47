#include "AllocationCounter.h"

#include <windows.h>

#include <atomic>
#include <cstddef>

#include "ImportTable.h"

// Windows has no interposition: every DLL calls the C runtime's allocation functions through its
// own import table. So the counter rewrites those entries, in the program and in every DLL of
// ours loaded into it (not in the system's own DLLs), to counting stand-ins that hand on to the C
// runtime. A module loaded later is rewritten as it is loaded: LoadLibrary is replaced the same
// way. operator new in each module (libstdc++ is linked into each) ends in the module's malloc,
// so it is counted there.

namespace {

// Constant-initialised: ready before the process's first allocation.
std::atomic<long> allocations{0};

void Count() noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
}

using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
using Recalloc = void*(__cdecl*)(void*, std::size_t, std::size_t);
using AlignedMalloc = void*(__cdecl*)(std::size_t, std::size_t);
using AlignedRealloc = void*(__cdecl*)(void*, std::size_t, std::size_t);
using AlignedOffsetMalloc = void*(__cdecl*)(std::size_t, std::size_t, std::size_t);
using Strdup = char*(__cdecl*)(const char*);
using LoadLibraryAFunction = HMODULE(WINAPI*)(LPCSTR);
using LoadLibraryWFunction = HMODULE(WINAPI*)(LPCWSTR);
using LoadLibraryExAFunction = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);
using LoadLibraryExWFunction = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);

template <class Function> Function From(const char* module, const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

const Malloc systemMalloc = From<Malloc>("msvcrt.dll", "malloc");
const Calloc systemCalloc = From<Calloc>("msvcrt.dll", "calloc");
const Realloc systemRealloc = From<Realloc>("msvcrt.dll", "realloc");
const Recalloc systemRecalloc = From<Recalloc>("msvcrt.dll", "_recalloc");
const AlignedMalloc systemAlignedMalloc = From<AlignedMalloc>("msvcrt.dll", "_aligned_malloc");
const AlignedRealloc systemAlignedRealloc = From<AlignedRealloc>("msvcrt.dll", "_aligned_realloc");
const AlignedOffsetMalloc systemAlignedOffsetMalloc =
    From<AlignedOffsetMalloc>("msvcrt.dll", "_aligned_offset_malloc");
const Strdup systemStrdup = From<Strdup>("msvcrt.dll", "_strdup");
const LoadLibraryAFunction systemLoadLibraryA =
    From<LoadLibraryAFunction>("kernel32.dll", "LoadLibraryA");
const LoadLibraryWFunction systemLoadLibraryW =
    From<LoadLibraryWFunction>("kernel32.dll", "LoadLibraryW");
const LoadLibraryExAFunction systemLoadLibraryExA =
    From<LoadLibraryExAFunction>("kernel32.dll", "LoadLibraryExA");
const LoadLibraryExWFunction systemLoadLibraryExW =
    From<LoadLibraryExWFunction>("kernel32.dll", "LoadLibraryExW");

void* __cdecl CountedMalloc(std::size_t size) {
    Count();
    return systemMalloc(size);
}
void* __cdecl CountedCalloc(std::size_t count, std::size_t size) {
    Count();
    return systemCalloc(count, size);
}
void* __cdecl CountedRealloc(void* memory, std::size_t size) {
    Count();
    return systemRealloc(memory, size);
}
void* __cdecl CountedRecalloc(void* memory, std::size_t count, std::size_t size) {
    Count();
    return systemRecalloc(memory, count, size);
}
void* __cdecl CountedAlignedMalloc(std::size_t size, std::size_t alignment) {
    Count();
    return systemAlignedMalloc(size, alignment);
}
void* __cdecl CountedAlignedRealloc(void* memory, std::size_t size, std::size_t alignment) {
    Count();
    return systemAlignedRealloc(memory, size, alignment);
}
void* __cdecl CountedAlignedOffsetMalloc(std::size_t size, std::size_t alignment,
                                         std::size_t offset) {
    Count();
    return systemAlignedOffsetMalloc(size, alignment, offset);
}
char* __cdecl CountedStrdup(const char* text) {
    Count();
    return systemStrdup(text);
}

void RewriteLoadedModules() noexcept;

HMODULE WINAPI LoadAndRewriteA(LPCSTR name) {
    HMODULE module = systemLoadLibraryA(name);
    RewriteLoadedModules();
    return module;
}
HMODULE WINAPI LoadAndRewriteW(LPCWSTR name) {
    HMODULE module = systemLoadLibraryW(name);
    RewriteLoadedModules();
    return module;
}
HMODULE WINAPI LoadAndRewriteExA(LPCSTR name, HANDLE file, DWORD flags) {
    HMODULE module = systemLoadLibraryExA(name, file, flags);
    RewriteLoadedModules();
    return module;
}
HMODULE WINAPI LoadAndRewriteExW(LPCWSTR name, HANDLE file, DWORD flags) {
    HMODULE module = systemLoadLibraryExW(name, file, flags);
    RewriteLoadedModules();
    return module;
}

const testing_support::ImportReplacement replacements[] = {
    {"msvcrt.dll", "malloc", reinterpret_cast<void*>(CountedMalloc)},
    {"msvcrt.dll", "calloc", reinterpret_cast<void*>(CountedCalloc)},
    {"msvcrt.dll", "realloc", reinterpret_cast<void*>(CountedRealloc)},
    {"msvcrt.dll", "_recalloc", reinterpret_cast<void*>(CountedRecalloc)},
    {"msvcrt.dll", "_aligned_malloc", reinterpret_cast<void*>(CountedAlignedMalloc)},
    {"msvcrt.dll", "_aligned_realloc", reinterpret_cast<void*>(CountedAlignedRealloc)},
    {"msvcrt.dll", "_aligned_offset_malloc", reinterpret_cast<void*>(CountedAlignedOffsetMalloc)},
    {"msvcrt.dll", "_strdup", reinterpret_cast<void*>(CountedStrdup)},
    {"msvcrt.dll", "strdup", reinterpret_cast<void*>(CountedStrdup)},
    {"kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(LoadAndRewriteA)},
    {"kernel32.dll", "LoadLibraryW", reinterpret_cast<void*>(LoadAndRewriteW)},
    {"kernel32.dll", "LoadLibraryExA", reinterpret_cast<void*>(LoadAndRewriteExA)},
    {"kernel32.dll", "LoadLibraryExW", reinterpret_cast<void*>(LoadAndRewriteExW)},
};

void RewriteLoadedModules() noexcept {
    testing_support::RewriteImports(replacements);
}

// The program and the DLLs it imports are rewritten before main runs.
const bool rewritten = (RewriteLoadedModules(), true);

} // namespace

namespace testing_support {
long AllocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}
} // namespace testing_support
