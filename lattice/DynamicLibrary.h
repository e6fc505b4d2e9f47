#pragma once

#include <string>

// The platform's loading of library files by path, as the module loader uses it.
namespace lattice::dynamic_library {

// The loaded file, its symbols resolved now; null, with the system's reason in `reason`.
void* Open(const std::string& path, std::string& reason);
// The address of an exported symbol, or null.
void* Find(void* handle, const char* name);
void Close(void* handle);

} // namespace lattice::dynamic_library
