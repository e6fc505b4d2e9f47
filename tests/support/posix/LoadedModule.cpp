/*
 * Finds a module the process has already loaded and looks up its exported symbols, throwing when
 * either is missing.
 */
#include "LoadedModule.h"

#include <dlfcn.h>

#include <stdexcept>

namespace testing_support {

// RTLD_NOLOAD never loads the file, but it takes a reference when the module is present, which the
// destructor's dlclose gives back.
LoadedModule::LoadedModule(const std::string& path)
    : path(path), handle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    if (handle == nullptr)
        throw std::runtime_error(path + " is not loaded");
}

LoadedModule::~LoadedModule() {
    dlclose(handle);
}

void* LoadedModule::Symbol(const std::string& name) const {
    void* symbol = dlsym(handle, name.c_str());
    if (symbol == nullptr)
        throw std::runtime_error(path + " does not export " + name);
    return symbol;
}

} // namespace testing_support
