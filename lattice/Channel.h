#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lattice/ChannelType.h"
#include "lattice/Engine.h"
#include "lattice/LatticeApi.h"
#include "lattice/Support.h"

// Root of every channel class. Channel objects live in the host's run-time allocator, so that a
// channel created in a module can be destroyed by the host and the other way round. Allocation
// yields null rather than throwing; `new` of a channel then constructs nothing.
class LATTICE_API DllInterface {
public:
    virtual ~DllInterface();

    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* memory) noexcept;
    static void operator delete(void*, void*) noexcept {}

protected:
    DllInterface() = default;
    DllInterface(const DllInterface&) = default;
    DllInterface& operator=(const DllInterface&) = default;
};

namespace lattice {
// Raised by the host-side linking operations when a link is refused. Never seen by plug-ins.
class LATTICE_API LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
} // namespace lattice

// A node of the host's channel graph: a name, a type record, declared child slots and the
// channels linked into them, and a time stamp that moves on with every change of content.
//
// Child numbering: the slots are walked in slot order; a slot that takes one child always holds
// one child index (empty when nothing is linked), the slot that takes any number (position -1)
// holds one index per link position. The host owns every channel and every link; a channel never
// owns its children.
class LATTICE_API Orb_Channel : public DllInterface {
public:
    // Attaches to Engine::Current().
    Orb_Channel();
    Orb_Channel(const Orb_Channel&) = default;
    Orb_Channel& operator=(const Orb_Channel&) = default;
    ~Orb_Channel() override;

    virtual void CallChannel();
    virtual void OneTimeInitialize();
    virtual void DoEvent(std::int32_t event, std::uint32_t data);
    virtual ChannelType GetChannelType();
    // Writes what the host keeps of a channel: its name, and its value for a Value channel.
    virtual bool SaveChannel(OrbFileSaver& saver);
    // Restores what SaveChannel wrote; false, with nothing changed, on a malformed stream.
    virtual bool LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup* group);
    virtual void SetChannelInterfaceType(int interfaceType);
    virtual Orb_Channel* GetChannelFromChannel(Orb_Channel* channel, ChildInfo* info);
    virtual std::uint32_t GetTimeStamp();
    // Moves the stamp on to one no channel of this process has had before.
    virtual void SetTimeStamp();
    virtual void DoDependencyInit(Orb_List* list);
    virtual void CheckIndexNrRemoval(int index);
    virtual Orb_Channel* GetInternalChild(int index);
    virtual void CheckPublicChannelInstanceRemoval(Orb_Channel* channel, int index);
    virtual void AddMetaData(OrbFileSaver& saver);
    virtual void SetChannelGroup(Orb_ChannelGroup* group);
    virtual ChannelFeedback* GetFeedbackClass();
    virtual void SetContextRenderCountName(char* name);
    virtual ContextRenderCount* GetContextRenderCountName();

    // The name is copied; null counts as empty.
    void SetChannelName(const char* name);
    const char* GetChannelName() const { return channelName.c_str(); }

    // Forgets every declared slot and its links; the count is a hint.
    void SetChildCreationCount(int count);
    // Declares slot `slotIndex` with a copy of the record.
    void SetChildCreateType(ChildCreation record, int slotIndex);
    // The three look-ups below are defined here, reading the host's tables directly: plug-ins
    // make several of them on every evaluation, and a call into the host library for each one
    // would cost more than the look-up itself.
    //
    // Null for an index with nothing linked, negative, or beyond the last child.
    Orb_Channel* GetChild(int childIndex) const {
        if (childIndex < 0 || static_cast<std::size_t>(childIndex) >= childrenByIndex.size())
            return nullptr;
        return childrenByIndex[static_cast<std::size_t>(childIndex)];
    }
    // The n-th child linked into a slot, or null.
    Orb_Channel* GetChildFromLinkPosition(int slotIndex, int n) const {
        if (slotIndex < 0 || n < 0 || static_cast<std::size_t>(slotIndex) >= slots.size())
            return nullptr;
        const std::vector<Orb_Channel*>& links = slots[static_cast<std::size_t>(slotIndex)].links;
        if (static_cast<std::size_t>(n) >= links.size())
            return nullptr;
        return links[static_cast<std::size_t>(n)];
    }
    int GetChildCount() const { return static_cast<int>(childrenByIndex.size()); }
    void AddDLLDepend(const char* name, Orb_List* list);

    // Host side. The engine this channel reports to.
    Engine& GetEngine() const { return *engine; }
    // Host side. Sets the type record GetChannelType reports. Throws lattice::LinkError when the
    // record names a host data type (as type or base type) that this channel's class is not, so a
    // channel's record can always be trusted to tell its class.
    void SetChannelTypeRecord(const ChannelType& record);

    // Host side, linking. Each throws lattice::LinkError for an undeclared slot, a channel whose
    // type the slot does not take (a slot of the any type takes every channel), or a channel from
    // which this one can be reached (the link would close a cycle, and evaluation never end).
    // Links child into a slot: replaces the child of a single slot, appends to the repeatable one.
    void LinkChild(int slotIndex, Orb_Channel* child);
    // Puts child (null for a gap) at link position n; a single slot has position 0 only.
    void SetLinkAt(int slotIndex, int n, Orb_Channel* child);
    // Empties a single slot; removes link position n of the repeatable slot.
    void UnlinkChild(int slotIndex, int n = 0);
    int GetSlotCount() const { return static_cast<int>(slots.size()); }
    // The declared record of a slot, or null.
    const ChildCreation* GetSlotRecord(int slotIndex) const;
    int GetLinkCount(int slotIndex) const;

protected:
    Engine* engine;

private:
    struct Slot {
        ChildCreation record;
        bool declared = false;
        // One entry for a single slot (null when empty), one per link position otherwise.
        std::vector<Orb_Channel*> links;
    };

    Slot& CheckedSlot(int slotIndex);
    // Refuses a child the slot does not take, or one from which this channel can be reached.
    void CheckLinkable(int slotIndex, Orb_Channel& child);
    // Whether target is this channel or one of its descendants.
    bool Reaches(const Orb_Channel& target) const;
    // Rebuilds childrenByIndex from the slots; called after every change of slots or links.
    void Renumber();

    std::string channelName;
    ChannelType typeRecord;
    std::uint32_t timeStamp = 0;
    std::vector<Slot> slots;
    // Every child index in order, the slots' links laid end to end, so that GetChild and
    // GetChildCount, which plug-ins call on every evaluation, cost the same for every index.
    std::vector<Orb_Channel*> childrenByIndex;
};

// A Value channel: its value is a float.
class LATTICE_API Urk_FloatChannel : public Orb_Channel {
public:
    Urk_FloatChannel();
    Urk_FloatChannel(const Urk_FloatChannel&) = default;
    Urk_FloatChannel& operator=(const Urk_FloatChannel&) = default;
    ~Urk_FloatChannel() override;

    // Evaluates the channel (GetFloat).
    void CallChannel() override;
    ChannelFeedback* GetFeedbackClass() override;

    virtual float GetFloat();
    // The value before the last SetFloat.
    virtual float GetOldFloat();
    // Sets the value and moves the stamp on.
    virtual void SetFloat(float value);
    virtual float GetDefaultFloat();
    virtual void SetDefaultFloat(float value);
    virtual bool GetDefaultFloatSetting();
    virtual void SetDefaultFloatSetting(bool setting);

    // Host side: the stored value, without evaluating.
    float GetStoredFloat() const { return floatValue; }

protected:
    float floatValue = 0.0f;

private:
    float oldFloatValue = 0.0f;
    float defaultFloatValue = 0.0f;
    bool defaultFloatSetting = false;
};
