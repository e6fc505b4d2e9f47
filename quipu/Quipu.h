#pragma once

#include "frame/PluginExport.h"
#include "lattice/Channel.h"
#include "lattice/Guid.h"
#include "lattice/Support.h"

namespace osc {
class OutboundPacketStream;
}

// The channel-type identifier of Quipu channels.
constexpr Guid QuipuTypeId{
    0x19686054, 0x24D9, 0x4BE2, {0xA2, 0xB0, 0xE4, 0xB2, 0x4F, 0xD7, 0x34, 0x61}};

// The OSC message encoder: every evaluation builds one OSC 1.0 message from the address pattern
// (Text child at child index 1) and the argument children (link position 2: Value, Value Vector,
// Text), writes its bytes into the Buffer child (child index 0) and its type-tag string into the
// optional Text child at link position 3. Its value is the message's size in bytes, or -1.0 when
// no whole message could be built.
//
// The host owns every child; the four pointers below only remember what the last evaluation
// looked up. Evaluations of Quipu channels of one module must not overlap: they share the
// module's scratch buffers.
class PLUGIN_EXPORT Quipu : public Urk_FloatChannel {
public:
    // The capacity of the message built by one evaluation, in bytes.
    static constexpr int kMessageCapacity = 1536;

    Quipu();
    Quipu(const Quipu& other);
    Quipu& operator=(const Quipu& other);
    ~Quipu() override;

    bool SaveChannel(OrbFileSaver& saver) override;
    bool LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup* group) override;
    void DoDependencyInit(Orb_List* list) override;
    // Builds and delivers one message; see the class comment for the value. Never throws.
    float GetFloat() override;

    // The children as the last evaluation looked them up (null where there was none). The
    // argument loop runs over every child index past the first two, the type-tag slot's
    // included, so a whole evaluation leaves the argument pointer null.
    Orb_Channel* BufferChild() const { return bufferChild; }
    Orb_Channel* AddressChild() const { return addressChild; }
    Orb_Channel* ArgumentChild() const { return argumentChild; }
    Orb_Channel* TypeTagChild() const { return typeTagChild; }

private:
    // The class of the child at childIndex (frame::ChildClass codes).
    virtual int GetChildTypeIndex(int childIndex);

    // The evaluation itself; may throw (oscpack, or a child), GetFloat catches.
    float Encode();
    // Appends the argument at `argumentNumber` of the argument slot; reports and skips a child
    // of a type that is not encoded.
    void AppendArgument(osc::OutboundPacketStream& message, int argumentNumber);
    // Shows `text` on the DiagnosticSink and gives the value of an evaluation without a message.
    float Fail(const char* text) noexcept;

    Orb_Channel* bufferChild = nullptr;
    Orb_Channel* addressChild = nullptr;
    Orb_Channel* argumentChild = nullptr;
    Orb_Channel* typeTagChild = nullptr;
};
