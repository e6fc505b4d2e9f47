#include "lattice/ModuleLoader.h"

#include <dlfcn.h>

#include <utility>

namespace lattice {

std::unique_ptr<Module> Module::Open(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    void* getType = dlsym(handle, "GetType");
    void* initDLL = dlsym(handle, "InitDLL");
    if (getType == nullptr || initDLL == nullptr) {
        std::string missing = getType == nullptr && initDLL == nullptr ? "GetType and InitDLL"
                              : getType == nullptr                     ? "GetType"
                                                                       : "InitDLL";
        error = path + " is not a module: it does not export " + missing;
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(path, handle, reinterpret_cast<GetTypeEntry>(getType),
                                              reinterpret_cast<InitDLLEntry>(initDLL)));
}

Module::Module(std::string path, void* handle, GetTypeEntry getType, InitDLLEntry initDLL)
    : path(std::move(path)), handle(handle), getType(getType), initDLL(initDLL) {}

Module::~Module() {
    dlclose(handle);
}

Orb_Channel* Module::CreateChannel() const {
    Orb_Channel* channel = initDLL();
    if (channel != nullptr)
        channel->SetChannelTypeRecord(*getType());
    return channel;
}

} // namespace lattice
