#include "ImportTable.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstring>

namespace testing_support {

namespace {

// Import entries may lie in read-only pages, so the page is opened for the write and its
// protection put back. If it cannot be opened, the entry keeps its old target.
void WriteEntry(void** entry, void* value) noexcept {
    DWORD previous;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &previous))
        return;
    *entry = value;
    // The last argument may not be null, so previous is reused to take a value nobody needs.
    VirtualProtect(entry, sizeof *entry, previous, &previous);
}

void Rewrite(HMODULE module, const ImportReplacement* replacements, int count) noexcept {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return;
    for (auto* import =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        const char* library = reinterpret_cast<const char*>(base + import->Name);
        // Without the separate name table there is nothing to match by, since the loader has
        // overwritten the other table with addresses.
        if (import->OriginalFirstThunk == 0)
            continue;
        // The two tables run in parallel: names[i] still tells which function entries[i] points
        // to, so both pointers must advance together. Matching by name also lets a second pass
        // find the same entries.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            // Library names are compared without regard to case, as Windows treats them; function
            // names must match exactly.
            for (int i = 0; i < count; ++i)
                if (lstrcmpiA(library, replacements[i].library) == 0 &&
                    std::strcmp(reinterpret_cast<const char*>(byName->Name),
                                replacements[i].name) == 0)
                    WriteEntry(reinterpret_cast<void**>(&entries->u1.Function),
                               replacements[i].standIn);
        }
    }
}

// Compares only the first folderLength characters, ignoring case: for C:\Windows\system32 that is
// 19. A length of 0, from a failed folder lookup, matches nothing.
bool StartsWith(const char* path, const char* folder, UINT folderLength) noexcept {
    return folderLength > 0 &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path, static_cast<int>(folderLength),
                          folder, static_cast<int>(folderLength)) == CSTR_EQUAL;
}

} // namespace

void RewriteImports(const ImportReplacement* replacements, int count) noexcept {
    char system[MAX_PATH];
    const UINT systemLength = GetSystemDirectoryA(system, sizeof system);
    char windows[MAX_PATH];
    const UINT windowsLength = GetWindowsDirectoryA(windows, sizeof windows);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    MODULEENTRY32 entry{};
    // Module32First fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
        if (!StartsWith(entry.szExePath, system, systemLength) &&
            !StartsWith(entry.szExePath, windows, windowsLength))
            Rewrite(entry.hModule, replacements, count);
    CloseHandle(snapshot);
}

} // namespace testing_support
