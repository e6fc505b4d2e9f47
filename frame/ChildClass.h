#pragma once

#include <cstdint>
#include <cstring>

#include "lattice/Channel.h"
#include "lattice/ChannelType.h"
#include "lattice/Guid.h"

namespace frame {

// Classes of a linked child by its channel type, as GetChildTypeIndex reports them.
enum ChildClass : int {
    kNoChild = -2,
    kAnyTypeBase = 0,
    kValue = 1,
    kValueVector = 2,
    kMatrix = 3,
    kText = 4,
    kBuffer = 5,
    kOwnAnyType = 88, // another base type, itself of the any type
    kUnknownType = -11,
};

// An identifier's 16 bytes as one value.
using IdBits = std::uint64_t __attribute__((vector_size(16)));

// Whether an identifier just read from a type record equals `id`. The record was written a moment
// ago, by the child's GetChannelType, with 16-byte stores; reading the identifier back in one
// 16-byte load lets the processor hand the stored value on, where loads of its 8-byte halves
// wait for the store to reach the cache first.
inline bool SameId(const Guid& read, const Guid& id) noexcept {
    IdBits readBits;
    IdBits idBits;
    std::memcpy(&readBits, &read, sizeof readBits);
    std::memcpy(&idBits, &id, sizeof idBits);
    const IdBits difference = readBits ^ idBits;
    return (difference[0] | difference[1]) == 0;
}

// Classifies a child (null for none) by its base type first, then by its own type. Defined here
// so that the encoder, which classifies every argument child on every evaluation, compares the
// identifiers in place, against constants. The six identifiers differ from each other, so at most
// one can equal the base type and the order of the comparisons cannot change the answer: the
// types the encoder takes come first, the commonest first.
inline int ClassifyChild(Orb_Channel* child) {
    if (child == nullptr)
        return kNoChild;
    const ChannelType type = child->GetChannelType();
    const Guid& base = type.baseTypeId;
    if (SameId(base, ChannelTypeIds::Value))
        return kValue;
    if (SameId(base, ChannelTypeIds::Text))
        return kText;
    if (SameId(base, ChannelTypeIds::ValueVector))
        return kValueVector;
    if (SameId(base, ChannelTypeIds::AnyType))
        return kAnyTypeBase;
    if (SameId(base, ChannelTypeIds::Matrix))
        return kMatrix;
    if (SameId(base, ChannelTypeIds::Buffer))
        return kBuffer;
    return SameId(type.typeId, ChannelTypeIds::AnyType) ? kOwnAnyType : kUnknownType;
}

} // namespace frame
