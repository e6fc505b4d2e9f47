#pragma once

namespace testing_support {

// One import to point elsewhere: the function `name` as modules import it from `library`.
struct ImportReplacement {
    const char* library;
    const char* name;
    void* standIn;
};

// Points the import-table entries of the replacements at their stand-ins in every module loaded
// into the process outside the system's folders: the program and the DLLs of this build. This
// is how a Windows test puts itself between a DLL and a system function (Windows binds each DLL's
// imports itself; nothing can interpose). Rewriting a module twice is harmless.
void RewriteImports(const ImportReplacement* replacements, int count) noexcept;

template <int Count> void RewriteImports(const ImportReplacement (&replacements)[Count]) noexcept {
    RewriteImports(replacements, Count);
}

} // namespace testing_support
