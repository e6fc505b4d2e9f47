#include "ExportedClass.h"

#include <dlfcn.h>

#include <stdexcept>

namespace hardening {

namespace {
void* Symbol(void* handle, const std::string& name) {
    void* symbol = dlsym(handle, name.c_str());
    if (symbol == nullptr)
        throw std::runtime_error("the module does not export " + name);
    return symbol;
}
} // namespace

ExportedClass::ExportedClass(const std::string& modulePath, const std::string& className,
                             std::size_t objectSize)
    : handle(dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD)), objectSize(objectSize) {
    if (handle == nullptr)
        throw std::runtime_error(modulePath + " is not loaded");
    // Itanium names of Name::Name(const Name&) (complete object) and Name::operator=.
    const std::string name = std::to_string(className.size()) + className;
    copyConstructor =
        reinterpret_cast<void (*)(void*, const void*)>(Symbol(handle, "_ZN" + name + "C1ERKS_"));
    assignment =
        reinterpret_cast<void* (*)(void*, const void*)>(Symbol(handle, "_ZN" + name + "aSERKS_"));
}

ExportedClass::~ExportedClass() {
    dlclose(handle);
}

Urk_FloatChannel* ExportedClass::CopyOf(const Urk_FloatChannel& source) const {
    void* memory = DllInterface::operator new(objectSize);
    if (memory == nullptr)
        throw std::runtime_error("the host's allocator is exhausted");
    copyConstructor(memory, &source);
    return static_cast<Urk_FloatChannel*>(memory);
}

void ExportedClass::Assign(Urk_FloatChannel& target, const Urk_FloatChannel& source) const {
    assignment(&target, &source);
}

} // namespace hardening
