#pragma once

#include <memory>
#include <string>

#include "lattice/Channel.h"
#include "lattice/ChannelType.h"
#include "lattice/LatticeApi.h"

namespace lattice {

// A plug-in module loaded from its file, found by its two plain-named entry points. The module
// stays loaded as long as this object lives: destroy every channel it created first.
class LATTICE_API Module {
public:
    using GetTypeEntry = ChannelType* (*)();
    using InitDLLEntry = Orb_Channel* (*)();

    // Null, with `error` saying why (the file, and which entry points are missing), when the
    // file cannot be loaded or is not a module.
    static std::unique_ptr<Module> Open(const std::string& path, std::string& error);

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    const std::string& Path() const { return path; }
    // The module's own type record, as its GetType fills it.
    ChannelType* GetType() const { return getType(); }
    // A new channel from InitDLL, carrying the module's type record; null when InitDLL gave none.
    // The caller owns it and destroys it with delete.
    Orb_Channel* CreateChannel() const;

private:
    Module(std::string path, void* handle, GetTypeEntry getType, InitDLLEntry initDLL);

    std::string path;
    void* handle;
    GetTypeEntry getType;
    InitDLLEntry initDLL;
};

} // namespace lattice
