#include "lattice/DynamicLibrary.h"

#include <windows.h>

namespace lattice::dynamic_library {

namespace {
// The system's text for an error code, without its line end; the code alone when it has none.
std::string ErrorText(DWORD code) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    std::string reason = "error " + std::to_string(code);
    if (length > 0)
        reason += " (" + std::string(text, length) + ")";
    return reason;
}
} // namespace

void* Open(const std::string& path, std::string& reason) {
    // No message box for a file that is not a DLL or lacks one it imports: the error comes back.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = LoadLibraryA(path.c_str());
    const DWORD error = GetLastError();
    SetErrorMode(previousMode);
    if (handle == nullptr)
        reason = ErrorText(error);
    return reinterpret_cast<void*>(handle);
}

void* Find(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void Close(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}

} // namespace lattice::dynamic_library
