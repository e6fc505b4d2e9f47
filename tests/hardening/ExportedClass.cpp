/*
 * Reaches a class exported by an already loaded module through its mangled symbols. The
 * constructor resolves the copy constructor and copy assignment once, and the other two methods
 * call through those pointers.
 */
#include "ExportedClass.h"

#include <stdexcept>

namespace hardening {

ExportedClass::ExportedClass(const std::string& modulePath, const std::string& className,
                             std::size_t objectSize)
    : module(modulePath), objectSize(objectSize) {
    // Itanium names (which MinGW's compiler uses too) of Name::Name(const Name&) (complete
    // object) and Name::operator=.
    const std::string name = std::to_string(className.size()) + className;
    // For className "Quipu" the length prefix gives "5Quipu", so the symbol looked up is
    // "_ZN5QuipuC1ERKS_".
    copyConstructor =
        reinterpret_cast<decltype(copyConstructor)>(module.Symbol("_ZN" + name + "C1ERKS_"));
    assignment = reinterpret_cast<decltype(assignment)>(module.Symbol("_ZN" + name + "aSERKS_"));
}

Urk_FloatChannel* ExportedClass::CopyOf(const Urk_FloatChannel& source) const {
    // Raw memory only: the module's copy constructor builds the object in place.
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
