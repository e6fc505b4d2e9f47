#pragma once

#include <cstddef>
#include <string>

#include "LoadedModule.h"
#include "lattice/Channel.h"

namespace hardening {

// A channel class a module exports whole, reached as a host reaches it: its copy constructor and
// copy assignment by their exported symbols in the loaded module file.
class ExportedClass {
public:
    // The module file must already be loaded; `objectSize` is sizeof the class. Throws
    // std::runtime_error when the module is not loaded or lacks the symbols.
    ExportedClass(const std::string& modulePath, const std::string& className,
                  std::size_t objectSize);
    ExportedClass(const ExportedClass&) = delete;
    ExportedClass& operator=(const ExportedClass&) = delete;

    // A copy in the host's allocator; the caller destroys it with delete.
    Urk_FloatChannel* CopyOf(const Urk_FloatChannel& source) const;
    void Assign(Urk_FloatChannel& target, const Urk_FloatChannel& source) const;

private:
    testing_support::LoadedModule module;
    std::size_t objectSize;
    testing_support::MemberFunction<void, const void*> copyConstructor;
    testing_support::MemberFunction<void*, const void*> assignment;
};

} // namespace hardening
