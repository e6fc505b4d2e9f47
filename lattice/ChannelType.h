#pragma once

#include <cstddef>
#include <cstdint>

#include "lattice/Guid.h"
#include "lattice/LatticeApi.h"

// The host's record naming a channel type, shared with modules byte for byte (132 bytes). Only
// the constructor comes from the host's library: the record itself is plain data, so its constant
// is usable everywhere as a constant (on Windows a whole imported struct would import it too).
struct ChannelType {
    // Empty name, the any-type identifiers, and kUnsetTypeWord in all five words.
    LATTICE_API ChannelType();

    char typeName[80];
    Guid typeId;
    Guid baseTypeId;
    std::int32_t typeWord1;
    std::int32_t typeWord2;
    std::int32_t typeWord3;
    std::int32_t typeWord4;
    std::int32_t typeWord5;

    // What the host's default construction puts in every type word.
    static constexpr std::int32_t kUnsetTypeWord = -1;
};

// The host's record declaring one child slot, passed by value (264 bytes). Its first fields are
// those of a default-constructed ChannelType.
struct ChildCreation {
    LATTICE_API ChildCreation();

    char typeName[80];
    Guid typeId;
    Guid baseTypeId;
    std::int32_t typeWord1;
    std::int32_t typeWord2;
    std::int32_t typeWord3;
    std::int32_t typeWord4;
    std::int32_t typeWord5;
    // The slot index for a slot that takes one child; -1 for the slot that takes any number.
    std::int32_t position;
    std::uint8_t slotByte1;
    std::uint8_t slotByte2;
    char description[100];
    Guid slotGuid;
    std::int32_t slotWord;
    std::int32_t slotOption;
};

static_assert(sizeof(ChannelType) == 132, "ChannelType is shared with the host as it stands");
static_assert(offsetof(ChannelType, typeName) == 0);
static_assert(offsetof(ChannelType, typeId) == 80);
static_assert(offsetof(ChannelType, baseTypeId) == 96);
static_assert(offsetof(ChannelType, typeWord1) == 112);
static_assert(offsetof(ChannelType, typeWord2) == 116);
static_assert(offsetof(ChannelType, typeWord3) == 120);
static_assert(offsetof(ChannelType, typeWord4) == 124);
static_assert(offsetof(ChannelType, typeWord5) == 128);

static_assert(sizeof(ChildCreation) == 264, "ChildCreation is shared with the host as it stands");
static_assert(offsetof(ChildCreation, typeName) == 0);
static_assert(offsetof(ChildCreation, typeId) == 80);
static_assert(offsetof(ChildCreation, baseTypeId) == 96);
static_assert(offsetof(ChildCreation, typeWord1) == 112);
static_assert(offsetof(ChildCreation, typeWord5) == 128);
static_assert(offsetof(ChildCreation, position) == 132);
static_assert(offsetof(ChildCreation, slotByte1) == 136);
static_assert(offsetof(ChildCreation, slotByte2) == 137);
static_assert(offsetof(ChildCreation, description) == 138);
static_assert(offsetof(ChildCreation, slotGuid) == 240);
static_assert(offsetof(ChildCreation, slotWord) == 256);
static_assert(offsetof(ChildCreation, slotOption) == 260);
