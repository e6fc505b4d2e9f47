/*
 * Gives both records their default values; ChildCreation copies its leading fields from a default
 * ChannelType, so the two cannot drift apart.
 */
#include "lattice/ChannelType.h"

#include <cstring>

ChannelType::ChannelType()
    : typeId(ChannelTypeIds::AnyType), baseTypeId(ChannelTypeIds::AnyType),
      typeWord1(kUnsetTypeWord), typeWord2(kUnsetTypeWord), typeWord3(kUnsetTypeWord),
      typeWord4(kUnsetTypeWord), typeWord5(kUnsetTypeWord) {
    std::memset(typeName, 0, sizeof typeName);
}

// Position -1 makes an untouched record describe the slot that takes any number; a single slot's
// record needs its own index put there.
ChildCreation::ChildCreation()
    : position(-1), slotByte1(0), slotByte2(0), slotGuid(ChannelTypeIds::None), slotWord(0),
      slotOption(1) {
    const ChannelType defaults;
    std::memcpy(typeName, defaults.typeName, sizeof typeName);
    typeId = defaults.typeId;
    baseTypeId = defaults.baseTypeId;
    typeWord1 = defaults.typeWord1;
    typeWord2 = defaults.typeWord2;
    typeWord3 = defaults.typeWord3;
    typeWord4 = defaults.typeWord4;
    typeWord5 = defaults.typeWord5;
    std::memset(description, 0, sizeof description);
}
