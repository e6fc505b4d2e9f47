/*
 * Sorts a linked child into a ChildClass code by looking its base type up in a table, with its own
 * type as the fallback.
 */
#include "frame/ChildClass.h"

#include "lattice/ChannelType.h"
#include "lattice/Guid.h"

namespace frame {

int ClassifyChild(Orb_Channel* child) {
    if (child == nullptr)
        return kNoChild;
    const ChannelType type = child->GetChannelType();
    struct Row {
        const Guid& base;
        int code;
    };
    const Row rows[] = {
        {ChannelTypeIds::AnyType, kAnyTypeBase},
        {ChannelTypeIds::Value, kValue},
        {ChannelTypeIds::ValueVector, kValueVector},
        {ChannelTypeIds::Matrix, kMatrix},
        {ChannelTypeIds::Text, kText},
        {ChannelTypeIds::Buffer, kBuffer},
    };
    for (const Row& row : rows)
        if (type.baseTypeId == row.base)
            return row.code;
    // Reached only when no row matched the base: a child whose base and own type are both AnyType
    // gives 0, not 88.
    return type.typeId == ChannelTypeIds::AnyType ? kOwnAnyType : kUnknownType;
}

} // namespace frame
