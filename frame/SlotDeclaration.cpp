/*
 * Turns a table of slot rows into child-creation records and hands them to the channel one by one.
 */
#include "frame/SlotDeclaration.h"

#include "frame/Text.h"
#include "lattice/ChannelType.h"

namespace frame {

void DeclareSlots(Orb_Channel& channel, const SlotSpec* slots, int count) {
    channel.SetChildCreationCount(0);
    ChildCreation record;
    for (int slotIndex = 0; slotIndex < count; ++slotIndex) {
        const SlotSpec& slot = slots[slotIndex];
        CopyPaddedText(record.typeName, slot.typeName);
        record.typeId = slot.typeId;
        record.position = slot.position;
        record.slotByte2 = 0;
        CopyPaddedText(record.description, slot.description);
        record.slotOption = slot.slotOption;
        // The index is the row's place in the table, not its position: a third row with position
        // -1 is still declared at index 2.
        channel.SetChildCreateType(record, slotIndex);
    }
}

} // namespace frame
