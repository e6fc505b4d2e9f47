#include "quipu/Quipu.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <osc/OscOutboundPacketStream.h>

#include "frame/ChildClass.h"
#include "frame/Conversions.h"
#include "frame/Lifecycle.h"
#include "frame/SlotDeclaration.h"
#include "frame/Text.h"
#include "lattice/DataChannels.h"

namespace {

// Module-wide scratch texts, shared by every Quipu channel of the module (evaluations never
// overlap). addressBuffer holds the address pattern, then in turn each argument child's name;
// typeTagBuffer the type-tag string of the last message any channel finished.
char addressBuffer[80];
char typeTagBuffer[30];

constexpr const char* kBannerNotice = "Quipu OSC message encoder, built ";

enum Slot { kBufferSlot = 0, kAddressSlot = 1, kArgumentSlot = 2, kTypeTagSlot = 3 };

const frame::SlotSpec kSlots[] = {
    {"Buffer", ChannelTypeIds::Buffer, 0, "OUT OSC message (Buffer)", 0},
    {"Text", ChannelTypeIds::Text, 1, "IN OSC Address Pattern", 1},
    {"WOZU?", ChannelTypeIds::AnyType, -1, "IN OSC argument (any type)", 1},
    {"Text", ChannelTypeIds::Text, 3, "OUT OSC Type Tag (optional, Value)", 1},
};

// Children are reached through their slot's declared type, or the type classification found;
// the host links and classifies only channels of the matching class.
Urk_BufferChannel& AsBuffer(Orb_Channel* child) {
    return *static_cast<Urk_BufferChannel*>(child);
}
Urk_TextChannel& AsText(Orb_Channel* child) {
    return *static_cast<Urk_TextChannel*>(child);
}
Urk_FloatChannel& AsValue(Orb_Channel* child) {
    return *static_cast<Urk_FloatChannel*>(child);
}
Urk_VectorChannel& AsVector(Orb_Channel* child) {
    return *static_cast<Urk_VectorChannel*>(child);
}

// Where the type-tag string of a finished message starts: right after the address pattern,
// which is the message's first OSC-string (its text, the NUL, padding to 4 bytes).
const char* TypeTagsOf(const char* message) {
    const std::size_t addressLength = std::strlen(message);
    return message + ((addressLength + 4) & ~std::size_t{3});
}

} // namespace

Quipu::Quipu() {
    SetChannelName("Quipu");
    frame::ShowBanner(*engine, *this, kBannerNotice, __DATE__);
    frame::DeclareSlots(*this, kSlots);
}

Quipu::Quipu(const Quipu& other) = default;
Quipu& Quipu::operator=(const Quipu& other) = default;
Quipu::~Quipu() = default;

bool Quipu::SaveChannel(OrbFileSaver& saver) {
    return Orb_Channel::SaveChannel(saver);
}

bool Quipu::LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup* group) {
    return Orb_Channel::LoadChannel(loader, group);
}

void Quipu::DoDependencyInit(Orb_List* list) {
    frame::DeclareRuntimeDependencies(*this, list);
}

int Quipu::GetChildTypeIndex(int childIndex) {
    return frame::ClassifyChild(GetChild(childIndex));
}

float Quipu::GetFloat() {
    try {
        floatValue = Encode();
    } catch (const osc::OutOfBufferMemoryException&) {
        // Thrown before the argument that does not fit is written: nothing was delivered.
        floatValue = Fail("Quipu: OSC message does not fit in 1536 bytes, not delivered");
    } catch (...) {
        // Only a child or a sink can raise anything else; nothing (more) is delivered.
        floatValue = Fail("Quipu: evaluation cancelled: a child channel failed");
    }
    return floatValue;
}

float Quipu::Fail(const char* text) noexcept {
    try {
        engine->DiagnosticSink(text);
    } catch (...) {
        // The value still tells the failure.
    }
    return -1.0f;
}

float Quipu::Encode() {
    bufferChild = GetChild(kBufferSlot);
    if (bufferChild != nullptr)
        AsBuffer(bufferChild).GetBufferSize();

    // Not cleared: oscpack writes every byte up to Size(), the padding NULs included.
    char messageStorage[kMessageCapacity];
    osc::OutboundPacketStream message(messageStorage, kMessageCapacity);

    addressChild = GetChild(kAddressSlot);
    if (addressChild == nullptr)
        return Fail("Kipu: no Address Pattern child available");
    const char* address = AsText(addressChild).GetText();
    if (address == nullptr)
        return Fail("Kipu: empty Address Pattern");
    // A cut address would send the message somewhere else: one that does not fit is refused.
    if (!frame::CopyShortText(addressBuffer, address))
        return Fail("Quipu: Address Pattern longer than 79 characters");
    if (addressBuffer[0] != '/')
        return Fail("Quipu: Address Pattern must start with /");
    message << osc::BeginMessage(addressBuffer);

    const int argumentCount = GetChildCount() - 2;
    for (int i = 0; i < argumentCount; ++i)
        AppendArgument(message, i);
    message << osc::EndMessage;

    // Taken from the message itself: addressBuffer now holds argument names. A string too long
    // for typeTagBuffer leaves it empty and goes to the type-tag child whole from the message.
    const char* typeTags = TypeTagsOf(messageStorage);
    const bool typeTagsFit = frame::CopyShortText(typeTagBuffer, typeTags);
    const auto size = static_cast<std::int32_t>(message.Size());

    bufferChild = GetChild(kBufferSlot);
    if (bufferChild != nullptr)
        AsBuffer(bufferChild).SetBufferData(messageStorage, size);
    else
        engine->DiagnosticSink("Quipu: Buffer missing (child 0)");

    typeTagChild = GetChildFromLinkPosition(kTypeTagSlot, 0);
    if (typeTagChild != nullptr)
        AsText(typeTagChild).SetText(typeTagsFit ? typeTagBuffer : typeTags);
    return static_cast<float>(size);
}

// Inlined into the argument loop: it runs once per argument of every evaluation.
[[gnu::always_inline]] inline void Quipu::AppendArgument(osc::OutboundPacketStream& message,
                                                         int argumentNumber) {
    argumentChild = GetChildFromLinkPosition(kArgumentSlot, argumentNumber);
    if (argumentChild == nullptr)
        return;
    // The first character is taken from the name itself, so a name too long for addressBuffer
    // (which the copy then leaves empty) still chooses int32 or float32.
    const char* name = argumentChild->GetChannelName();
    const char first = name != nullptr ? name[0] : '\0';
    frame::CopyShortText(addressBuffer, name);

    const int type = GetChildTypeIndex(kArgumentSlot + argumentNumber);
    switch (type) {
    case frame::kValue: {
        const float value = AsValue(argumentChild).GetFloat();
        if (first == 'I' || first == 'i')
            message << static_cast<osc::int32>(frame::SaturateToInt32(value));
        else
            message << value;
        break;
    }
    case frame::kValueVector: {
        const Orb_Vector vector = AsVector(argumentChild).GetVector();
        message << vector.v[0] << vector.v[1] << vector.v[2];
        break;
    }
    case frame::kText: {
        const char* text = AsText(argumentChild).GetText();
        if (text == nullptr) {
            engine->DiagnosticSink("Kipu: >>>> empty Text Processed = ");
            text = "";
        }
        message << text;
        break;
    }
    default:
        engine->DiagnosticSink("Quipu: Not supported content type = ", type);
        break;
    }
}
