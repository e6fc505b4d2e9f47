#pragma once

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

// Classifies a child (null for none) by its base type first, then by its own type. Defined here
// so that the encoder, which classifies every argument child on every evaluation, compares the
// identifiers in place: each comparison is two 8-byte compares against constants.
inline int ClassifyChild(Orb_Channel* child) {
    if (child == nullptr)
        return kNoChild;
    const ChannelType type = child->GetChannelType();
    const Guid& base = type.baseTypeId;
    if (base == ChannelTypeIds::AnyType)
        return kAnyTypeBase;
    if (base == ChannelTypeIds::Value)
        return kValue;
    if (base == ChannelTypeIds::ValueVector)
        return kValueVector;
    if (base == ChannelTypeIds::Matrix)
        return kMatrix;
    if (base == ChannelTypeIds::Text)
        return kText;
    if (base == ChannelTypeIds::Buffer)
        return kBuffer;
    return type.typeId == ChannelTypeIds::AnyType ? kOwnAnyType : kUnknownType;
}

} // namespace frame
