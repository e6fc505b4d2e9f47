#include "LoadedModule.h"

#include <windows.h>

#include <stdexcept>

namespace testing_support {

namespace {
// The loaded module of that file: by its path as given, or else by its file name, which is how
// the system knows a module loaded from a folder it spells differently.
HMODULE FindLoaded(const std::string& path) {
    if (HMODULE module = GetModuleHandleA(path.c_str()); module != nullptr)
        return module;
    const std::size_t slash = path.find_last_of("/\\");
    return GetModuleHandleA(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}
} // namespace

// GetModuleHandle takes no reference: the module stays loaded as long as the host's loader keeps
// it, which outlives every use here.
LoadedModule::LoadedModule(const std::string& path)
    : path(path), handle(reinterpret_cast<void*>(FindLoaded(path))) {
    if (handle == nullptr)
        throw std::runtime_error(path + " is not loaded");
}

LoadedModule::~LoadedModule() = default;

void* LoadedModule::Symbol(const std::string& name) const {
    void* symbol =
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name.c_str()));
    if (symbol == nullptr)
        throw std::runtime_error(path + " does not export " + name);
    return symbol;
}

} // namespace testing_support
