#pragma once

#include <cstddef>
#include <cstdint>

#include "lattice/Channel.h"
#include "lattice/Guid.h"

namespace frame {

// One row of a channel's slot table.
struct SlotSpec {
    const char* typeName;    // the type's name as the host shows it
    Guid typeId;             // the channel type the slot takes
    std::int32_t position;   // the slot index, or -1 for the slot that takes any number of children
    const char* description; // the slot's caption
    std::int32_t slotOption;
};

// Calls SetChildCreationCount(0), then declares slots 0 to count-1 in order from one record built
// with the host's defaults. Each declaration sets the type name and identifier, position,
// slotByte2 (0), description and option anew (the two texts to the end of their fields, so
// nothing of an earlier slot's remains); every other field keeps its default throughout.
void DeclareSlots(Orb_Channel& channel, const SlotSpec* slots, int count);

template <std::size_t Count>
void DeclareSlots(Orb_Channel& channel, const SlotSpec (&slots)[Count]) {
    DeclareSlots(channel, slots, static_cast<int>(Count));
}

} // namespace frame
