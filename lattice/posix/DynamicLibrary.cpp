/*
 * Implements the library calls on dlopen; reason is written only on failure.
 */
#include "lattice/DynamicLibrary.h"

#include <dlfcn.h>

namespace lattice::dynamic_library {

void* Open(const std::string& path, std::string& reason) {
    // RTLD_NOW makes unresolved functions fail here, not at first call; RTLD_LOCAL keeps each
    // module's symbols out of later lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        reason = error != nullptr ? error : "unknown error";
    }
    return handle;
}

void* Find(void* handle, const char* name) {
    return dlsym(handle, name);
}

void Close(void* handle) {
    dlclose(handle);
}

} // namespace lattice::dynamic_library
