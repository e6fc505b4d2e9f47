#pragma once

#include "lattice/ChannelType.h"
#include "lattice/Guid.h"

namespace frame {

// The body of GetType: rewrites the module's record with its name (zero-filled to the end of the
// field), its identifier and the Value base type, sets typeWord3 to 1 and typeWord5 to 0, leaves
// the other words as the record's construction left them, and returns the record's address.
ChannelType* FillTypeRecord(ChannelType& record, const char* typeName, const Guid& typeId);

} // namespace frame
