#pragma once

#include <string>

#include "MemberCall.h"

namespace testing_support {

// A module file that the process has already loaded (through the host's module loader), looked up
// rather than loaded again, for reaching what it exports by symbol name as a host does.
class LoadedModule {
public:
    // Throws std::runtime_error when the file is not loaded.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The address of an exported symbol; throws std::runtime_error when the module lacks it.
    void* Symbol(const std::string& name) const;

private:
    std::string path;
    void* handle;
};

} // namespace testing_support
