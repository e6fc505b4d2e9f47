/*
 * Turns a shared library file into a Module that creates channels. Open resolves both entry points
 * before any Module exists, so the other methods call them without a null check. From then on the
 * Module owns the handle, and its destructor unloads the code.
 */
#include "lattice/ModuleLoader.h"

#include <utility>

#include "lattice/DynamicLibrary.h"

namespace lattice {

std::unique_ptr<Module> Module::Open(const std::string& path, std::string& error) {
    std::string reason;
    void* handle = dynamic_library::Open(path, reason);
    if (handle == nullptr) {
        error = "cannot load " + path + ": " + reason;
        return nullptr;
    }
    void* getType = dynamic_library::Find(handle, "GetType");
    void* initDLL = dynamic_library::Find(handle, "InitDLL");
    if (getType == nullptr || initDLL == nullptr) {
        std::string missing = getType == nullptr && initDLL == nullptr ? "GetType and InitDLL"
                              : getType == nullptr                     ? "GetType"
                                                                       : "InitDLL";
        error = path + " is not a module: it does not export " + missing;
        // No Module owns the handle yet, so this path has to close it itself.
        dynamic_library::Close(handle);
        return nullptr;
    }
    // The private constructor is out of reach for std::make_unique, hence the plain new.
    return std::unique_ptr<Module>(new Module(path, handle, reinterpret_cast<GetTypeEntry>(getType),
                                              reinterpret_cast<InitDLLEntry>(initDLL)));
}

Module::Module(std::string path, void* handle, GetTypeEntry getType, InitDLLEntry initDLL)
    : path(std::move(path)), handle(handle), getType(getType), initDLL(initDLL) {}

Module::~Module() {
    dynamic_library::Close(handle);
}

Orb_Channel* Module::CreateChannel() const {
    Orb_Channel* channel = initDLL();
    if (channel != nullptr)
        channel->SetChannelTypeRecord(*getType());
    return channel;
}

} // namespace lattice
