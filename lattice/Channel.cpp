/*
 * Implements the nodes of a channel graph: a channel holds slots, a slot holds links to children,
 * and a flat child list is rebuilt from them after each change. A slot has to be declared through
 * SetChildCreateType before it can be linked. Linking checks cycles and types first and throws
 * LinkError with the links untouched. The float channel adds a stored value, and each write to it
 * takes a stamp from one counter shared by the channels.
 */
#include "lattice/Channel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lattice/Allocator.h"
#include "lattice/DataChannels.h"

DllInterface::~DllInterface() = default;

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so creators have to test the pointer instead of catching bad_alloc.
void* DllInterface::operator new(std::size_t size) noexcept {
    return lattice::allocator::Allocate(size);
}

void DllInterface::operator delete(void* memory) noexcept {
    lattice::allocator::Free(memory);
}

namespace {

std::uint32_t lastStamp = 0;

const char kSaveMagic[4] = {'O', 'R', 'B', '1'};

std::string TypeNameOf(const ChannelType& record) {
    // The extra zero byte ends the string even when the record fills typeName without a
    // terminator.
    char name[sizeof record.typeName + 1] = {};
    std::memcpy(name, record.typeName, sizeof record.typeName);
    return name[0] != '\0' ? name : "untyped";
}

// Whether the channel's class is the one the host uses for a data type; types that are not host
// data types say nothing about the class.
bool HasClassOf(const Guid& type, Orb_Channel& channel) {
    if (type == ChannelTypeIds::Value)
        return dynamic_cast<Urk_FloatChannel*>(&channel) != nullptr;
    if (type == ChannelTypeIds::Text)
        return dynamic_cast<Urk_TextChannel*>(&channel) != nullptr;
    if (type == ChannelTypeIds::ValueVector)
        return dynamic_cast<Urk_VectorChannel*>(&channel) != nullptr;
    if (type == ChannelTypeIds::Matrix)
        return dynamic_cast<Urk_MatrixChannel*>(&channel) != nullptr;
    if (type == ChannelTypeIds::Buffer)
        return dynamic_cast<Urk_BufferChannel*>(&channel) != nullptr;
    return true;
}

} // namespace

Orb_Channel::Orb_Channel() : engine(&Engine::Current()) {}
Orb_Channel::~Orb_Channel() = default;

void Orb_Channel::CallChannel() {}
void Orb_Channel::OneTimeInitialize() {}
void Orb_Channel::DoEvent(std::int32_t, std::uint32_t) {}
ChannelType Orb_Channel::GetChannelType() {
    return typeRecord;
}

// Writes the magic, a four-byte name length, the name, a flag byte and, for float channels, the
// value, in the machine's own byte order. A float channel named "Value" takes 4 + 4 + 5 + 1 + 4 =
// 18 bytes. LoadChannel reads the same order, so both have to change together.
bool Orb_Channel::SaveChannel(OrbFileSaver& saver) {
    saver.Write(kSaveMagic, sizeof kSaveMagic);
    auto nameLength = static_cast<std::uint32_t>(channelName.size());
    saver.Write(&nameLength, sizeof nameLength);
    saver.Write(channelName.data(), channelName.size());
    auto* valueChannel = dynamic_cast<Urk_FloatChannel*>(this);
    std::uint8_t hasValue = valueChannel != nullptr ? 1 : 0;
    saver.Write(&hasValue, sizeof hasValue);
    if (valueChannel != nullptr) {
        float value = valueChannel->GetStoredFloat();
        saver.Write(&value, sizeof value);
    }
    return true;
}

bool Orb_Channel::LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup*) {
    char magic[sizeof kSaveMagic];
    std::uint32_t nameLength = 0;
    if (!loader.Read(magic, sizeof magic) || std::memcmp(magic, kSaveMagic, sizeof magic) != 0)
        return false;
    // Bounds the length to 1048576 before the string is allocated, so a corrupt file cannot demand
    // gigabytes.
    if (!loader.Read(&nameLength, sizeof nameLength) || nameLength > (1u << 20))
        return false;
    std::string name(nameLength, '\0');
    std::uint8_t hasValue = 0;
    float value = 0.0f;
    if (!loader.Read(name.data(), nameLength) || !loader.Read(&hasValue, sizeof hasValue))
        return false;
    if (hasValue != 0 && !loader.Read(&value, sizeof value))
        return false;
    // Nothing is assigned until every read has succeeded, so a failed load leaves the channel as
    // it was. A value saved by a float channel is read but dropped when this one is of another
    // class.
    channelName = name;
    if (auto* valueChannel = dynamic_cast<Urk_FloatChannel*>(this); valueChannel && hasValue)
        valueChannel->SetFloat(value);
    return true;
}

void Orb_Channel::SetChannelInterfaceType(int) {}
Orb_Channel* Orb_Channel::GetChannelFromChannel(Orb_Channel*, ChildInfo*) {
    return nullptr;
}
std::uint32_t Orb_Channel::GetTimeStamp() {
    return timeStamp;
}
void Orb_Channel::SetTimeStamp() {
    // The counter is shared, so a later stamp is larger than an earlier one on any channel until
    // it wraps past 4294967295 to 0. The first stamp given is 1.
    timeStamp = ++lastStamp;
}
void Orb_Channel::DoDependencyInit(Orb_List*) {}
void Orb_Channel::CheckIndexNrRemoval(int) {}
Orb_Channel* Orb_Channel::GetInternalChild(int) {
    return nullptr;
}
void Orb_Channel::CheckPublicChannelInstanceRemoval(Orb_Channel*, int) {}
void Orb_Channel::AddMetaData(OrbFileSaver&) {}
void Orb_Channel::SetChannelGroup(Orb_ChannelGroup*) {}
ChannelFeedback* Orb_Channel::GetFeedbackClass() {
    return nullptr;
}
void Orb_Channel::SetContextRenderCountName(char*) {}
ContextRenderCount* Orb_Channel::GetContextRenderCountName() {
    return nullptr;
}

void Orb_Channel::SetChannelName(const char* name) {
    channelName = name != nullptr ? name : "";
}

// Drops all slots with their links and only reserves room: after a count of 3 there are still no
// slots, and GetSlotRecord(0) returns null until slot 0 is declared.
void Orb_Channel::SetChildCreationCount(int count) {
    slots.clear();
    if (count > 0)
        slots.reserve(static_cast<std::size_t>(count));
    Renumber();
}

void Orb_Channel::SetChildCreateType(ChildCreation record, int slotIndex) {
    if (slotIndex < 0)
        return;
    auto index = static_cast<std::size_t>(slotIndex);
    // Slots may be declared in any order; declaring slot 2 first creates 0 and 1 as gaps, which is
    // why lookups test the declared flag as well as the size.
    if (index >= slots.size())
        slots.resize(index + 1);
    Slot& slot = slots[index];
    slot.record = record;
    slot.declared = true;
    // Position -1 marks a slot with a growing list of links, which starts empty; any other slot
    // has exactly one entry, null while unlinked. Declaring a slot again discards its links.
    slot.links.assign(record.position == -1 ? 0 : 1, nullptr);
    Renumber();
}

void Orb_Channel::AddDLLDepend(const char* name, Orb_List* list) {
    if (list != nullptr)
        list->Add(name);
}

void Orb_Channel::SetChannelTypeRecord(const ChannelType& record) {
    if (!HasClassOf(record.typeId, *this) || !HasClassOf(record.baseTypeId, *this))
        throw lattice::LinkError("channel \"" + channelName + "\" cannot take the type record " +
                                 TypeNameOf(record) + ": its class is not of that type");
    typeRecord = record;
}

Orb_Channel::Slot& Orb_Channel::CheckedSlot(int slotIndex) {
    if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= slots.size() ||
        !slots[static_cast<std::size_t>(slotIndex)].declared)
        throw lattice::LinkError("channel \"" + channelName + "\" has no slot " +
                                 std::to_string(slotIndex));
    return slots[static_cast<std::size_t>(slotIndex)];
}

void Orb_Channel::CheckLinkable(int slotIndex, Orb_Channel& child) {
    // Throws for an undeclared slot before the child is looked at.
    const ChildCreation& wanted = CheckedSlot(slotIndex).record;
    // A channel that evaluates its children would evaluate itself without end.
    if (child.Reaches(*this))
        throw lattice::LinkError("cannot link \"" + std::string(child.GetChannelName()) +
                                 "\" into slot " + std::to_string(slotIndex) + " of \"" +
                                 channelName + "\": the link would close a cycle");
    if (wanted.typeId == ChannelTypeIds::AnyType)
        return;
    ChannelType offered = child.GetChannelType();
    // A child fits by its own type or its direct base type; no longer chain of bases is followed.
    if (offered.typeId == wanted.typeId || offered.baseTypeId == wanted.typeId)
        return;
    char name[sizeof wanted.typeName + 1] = {};
    std::memcpy(name, wanted.typeName, sizeof wanted.typeName);
    throw lattice::LinkError("cannot link \"" + std::string(child.GetChannelName()) + "\" (" +
                             TypeNameOf(offered) + ") into slot " + std::to_string(slotIndex) +
                             " of \"" + channelName + "\": the slot takes " + name +
                             " channels only");
}

void Orb_Channel::LinkChild(int slotIndex, Orb_Channel* child) {
    Slot& slot = CheckedSlot(slotIndex);
    if (child != nullptr)
        CheckLinkable(slotIndex, *child);
    // A list slot appends, even a null child, while a single slot replaces its previous link.
    if (slot.record.position == -1)
        slot.links.push_back(child);
    else
        slot.links[0] = child;
    Renumber();
}

void Orb_Channel::SetLinkAt(int slotIndex, int n, Orb_Channel* child) {
    Slot& slot = CheckedSlot(slotIndex);
    if (n < 0 || (slot.record.position != -1 && n != 0))
        throw lattice::LinkError("slot " + std::to_string(slotIndex) + " of \"" + channelName +
                                 "\" has no link position " + std::to_string(n));
    if (child != nullptr)
        CheckLinkable(slotIndex, *child);
    // Only a list slot can grow here, because a single slot admits just n = 0. Setting n = 3 on an
    // empty list leaves null links at 0 to 2.
    if (static_cast<std::size_t>(n) >= slot.links.size())
        slot.links.resize(static_cast<std::size_t>(n) + 1, nullptr);
    slot.links[static_cast<std::size_t>(n)] = child;
    Renumber();
}

// Single slots ignore n and keep their one entry as null. In a list the later links move down:
// removing n = 1 from A, B, C leaves C at 1. An n outside the list is ignored.
void Orb_Channel::UnlinkChild(int slotIndex, int n) {
    Slot& slot = CheckedSlot(slotIndex);
    if (slot.record.position != -1)
        slot.links[0] = nullptr;
    else if (n >= 0 && static_cast<std::size_t>(n) < slot.links.size())
        slot.links.erase(slot.links.begin() + n);
    Renumber();
}

// Walks the graph below this channel with an explicit stack. The channel itself counts as reached,
// so linking a channel into its own slot is refused too.
bool Orb_Channel::Reaches(const Orb_Channel& target) const {
    std::vector<const Orb_Channel*> pending{this};
    std::vector<const Orb_Channel*> seen;
    while (!pending.empty()) {
        const Orb_Channel* channel = pending.back();
        pending.pop_back();
        if (channel == &target)
            return true;
        // A child shared by several parents is expanded once.
        if (std::find(seen.begin(), seen.end(), channel) != seen.end())
            continue;
        seen.push_back(channel);
        for (const Orb_Channel* child : channel->childrenByIndex)
            if (child != nullptr)
                pending.push_back(child);
    }
    return false;
}

// Has to follow every change to slots or links, since Reaches walks this flat list. Null links
// keep their place: a single empty slot followed by a list of two gives indices 0, 1 and 2, with
// null at 0.
void Orb_Channel::Renumber() {
    childrenByIndex.clear();
    for (const Slot& slot : slots)
        childrenByIndex.insert(childrenByIndex.end(), slot.links.begin(), slot.links.end());
}

// The pointer refers into the slot storage, so it must not be kept across SetChildCreationCount or
// a SetChildCreateType that adds slots.
const ChildCreation* Orb_Channel::GetSlotRecord(int slotIndex) const {
    if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= slots.size())
        return nullptr;
    const Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    return slot.declared ? &slot.record : nullptr;
}

int Orb_Channel::GetLinkCount(int slotIndex) const {
    if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= slots.size())
        return 0;
    // Counts entries, null ones included, so a single slot reports 1 even when nothing is linked.
    return static_cast<int>(slots[static_cast<std::size_t>(slotIndex)].links.size());
}

Urk_FloatChannel::Urk_FloatChannel() {
    SetChannelName("Value");
    ChannelType record;
    std::strncpy(record.typeName, "Value", sizeof record.typeName - 1);
    record.typeId = ChannelTypeIds::Value;
    record.baseTypeId = ChannelTypeIds::Value;
    // Works only from this constructor onwards: during the base constructor the object is not yet
    // a Urk_FloatChannel, and the class check would throw.
    SetChannelTypeRecord(record);
}
Urk_FloatChannel::~Urk_FloatChannel() = default;

void Urk_FloatChannel::CallChannel() {
    GetFloat();
}
ChannelFeedback* Urk_FloatChannel::GetFeedbackClass() {
    return nullptr;
}
float Urk_FloatChannel::GetFloat() {
    return floatValue;
}
float Urk_FloatChannel::GetOldFloat() {
    return oldFloatValue;
}

// Shifts the current value to the old one even if nothing changes: from 1, SetFloat(2) leaves old
// 1 and current 2, and a second SetFloat(2) makes both 2 and stamps again.
void Urk_FloatChannel::SetFloat(float value) {
    oldFloatValue = floatValue;
    floatValue = value;
    SetTimeStamp();
}

float Urk_FloatChannel::GetDefaultFloat() {
    return defaultFloatValue;
}
// Leaves the current value, the old value and the time stamp alone.
void Urk_FloatChannel::SetDefaultFloat(float value) {
    defaultFloatValue = value;
}
bool Urk_FloatChannel::GetDefaultFloatSetting() {
    return defaultFloatSetting;
}
void Urk_FloatChannel::SetDefaultFloatSetting(bool setting) {
    defaultFloatSetting = setting;
}
