#pragma once

#include "lattice/Channel.h"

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

// Classifies a child (null for none) by its base type first, then by its own type.
int ClassifyChild(Orb_Channel* child);

} // namespace frame
