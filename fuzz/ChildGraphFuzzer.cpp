// Reads each input as the description of a child graph around one Quipu and one Slinger channel,
// evaluates both channels on it for a few rounds, and checks what they give back beyond what the
// sanitizers see:
//  - no exception leaves GetFloat;
//  - Quipu's value is -1 exactly when the message cannot be built whole (no address child or
//    text, an address that does not begin with "/" or does not fit its 80 bytes, a message
//    beyond 1536 bytes), and then neither output child is written; otherwise it is the size of
//    the message in the Buffer child, a multiple of 4 and at most 1536, whose bytes are those of
//    the reference encoding and which oscpack's and liblo's receiving sides parse back to the
//    address and arguments the children hold; the type-tag child gets the whole type-tag string;
//  - Slinger's value is the payload length or negative, negative whenever the payload is beyond
//    its limits; every datagram that reaches the fuzzer's own receiver is the expected payload;
//  - no socket is closed twice.
//
// Only 127.0.0.1 and the receiver's own port are ever sent to: the fuzzer's send guard sees every
// send of the process and refuses any other destination (the broadcast address that a text which
// is not an IPv4 address converts to among them), so any port value and any address text can be
// fuzzed. The socket seam adds a failed start-up or failing sends to some graphs.

#include <fuzzer/FuzzedDataProvider.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CloseWatch.h"
#include "LoopbackReceiver.h"
#include "OscCodec.h"
#include "SendGuard.h"
#include "lattice/Channel.h"
#include "lattice/DataChannels.h"
#include "lattice/Engine.h"
#include "lattice/Guid.h"
#include "lattice/ModuleLoader.h"
#include "sockets/SocketSeam.h"

namespace {

using hardening::OscArgument;
using hardening::OscMessage;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "child_graph_fuzzer: %s\n", what.c_str());
    std::abort();
}

// The limits of the two channels.
constexpr std::size_t kAddressField = 80;
constexpr std::size_t kMessageCapacity = 1536;
constexpr std::size_t kTextPayloadLimit = 1517;
constexpr std::int32_t kBufferPayloadLimit = 1518;

// Everything that must outlive one input: the modules stay loaded for the whole run, because
// libFuzzer keeps counting coverage in their code.
struct Process {
    Engine engine;
    std::unique_ptr<lattice::Module> quipu;
    std::unique_ptr<lattice::Module> slinger;
    testing_support::LoopbackReceiver receiver;
};
Process* process = nullptr;

std::unique_ptr<lattice::Module> OpenModule(const char* typeName) {
    const char* dir = std::getenv("LATTICE_PLUGIN_DIR");
    const std::string path =
        std::string(dir != nullptr ? dir : LATTICE_PLUGIN_DIR) + "/" + typeName + ".so";
    std::string error;
    auto module = lattice::Module::Open(path, error);
    if (!module)
        Fail(error);
    return module;
}

// A channel of a type that is not one of the host's data types, for the argument slot that
// takes every type.
class ForeignChannel : public Orb_Channel {
public:
    ForeignChannel(const Guid& typeId, const Guid& baseTypeId) {
        ChannelType record;
        std::strncpy(record.typeName, "Foreign", sizeof record.typeName - 1);
        record.typeId = typeId;
        record.baseTypeId = baseTypeId;
        SetChannelTypeRecord(record);
    }
};

// A Buffer channel that reports a size its data does not have: negative, or any size with no
// data at all (the two lies a host's buffer may tell without making a reader overrun it).
class LyingBuffer : public Urk_BufferChannel {
public:
    LyingBuffer(std::int32_t size, bool noData) : size(size), noData(noData) {}
    const void* GetBufferData() override {
        return noData ? nullptr : Urk_BufferChannel::GetBufferData();
    }
    std::int32_t GetBufferSize() override { return size; }

private:
    std::int32_t size;
    bool noData;
};

// The channels of one input, destroyed in reverse order of creation.
class Graph {
public:
    ~Graph() {
        for (auto it = channels.rbegin(); it != channels.rend(); ++it)
            delete *it;
    }
    template <class Channel> Channel& Own(Channel* channel) {
        if (channel == nullptr)
            Fail("no memory for a channel");
        channels.push_back(channel);
        return *channel;
    }

private:
    std::vector<Orb_Channel*> channels;
};

// --- Reading the input ---------------------------------------------------------------------

// Lengths next to every limit of both channels, and then some.
constexpr std::size_t kLengths[] = {0,    1,    2,    3,    4,    5,    14,   15,   16,   17,
                                    28,   29,   30,   31,   78,   79,   80,   81,   255,  1516,
                                    1517, 1518, 1519, 1520, 1527, 1528, 1529, 1536, 1537, 4096};

std::size_t PickLength(FuzzedDataProvider& in, std::size_t most) {
    if (in.ConsumeBool())
        return in.PickValueInArray(kLengths);
    return in.ConsumeIntegralInRange<std::size_t>(0, most);
}

// A text of the given length: bytes from the input as far as they go, then a fill character.
// A NUL among the bytes ends the text as the host sees it, which is part of what is fuzzed.
std::string SizedText(FuzzedDataProvider& in, std::size_t length, char fill) {
    std::string text = in.ConsumeBool()
                           ? in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 64))
                           : std::string();
    if (text.size() > length)
        text.resize(length);
    text.append(length - text.size(), fill);
    return text;
}

float QuietFloat(float value) {
    // A signalling NaN may come back quietened from any float move of the host's; keep NaNs
    // quiet so the comparisons below stay about the channels.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (std::isnan(value))
        bits |= 0x00400000u;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float PickFloat(FuzzedDataProvider& in) {
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     1.0f,
                                     1.5f,
                                     -2.7f,
                                     2.9f,
                                     4.9f,
                                     -0.5f,
                                     -1.0f,
                                     5.0f,
                                     5000.0f,
                                     9000.7f,
                                     65535.0f,
                                     65536.0f,
                                     70000.0f,
                                     2147483520.0f,
                                     2147483648.0f,
                                     -2147483648.0f,
                                     -2147483904.0f,
                                     3e9f,
                                     -3e9f,
                                     std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
    if (in.ConsumeBool())
        return in.PickValueInArray(kSpecial);
    std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return QuietFloat(value);
}

std::string PickName(FuzzedDataProvider& in) {
    static const char kFirst[] = {'I', 'i', 'x', 'f', '\0'};
    const std::size_t length = PickLength(in, 300);
    if (length == 0)
        return std::string();
    std::string name = SizedText(in, length, 'n');
    if (in.ConsumeBool())
        name[0] = in.PickValueInArray(kFirst);
    return name;
}

std::string PickAddressPattern(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return "/" + SizedText(in, PickLength(in, 5000), 'a');
    case 1:
        return "#bundle" + SizedText(in, PickLength(in, 64), '\0');
    case 2:
        return std::string();
    case 3:
        return SizedText(in, PickLength(in, 5000), 'a');
    default:
        return "/a";
    }
}

// --- Quipu ---------------------------------------------------------------------------------

enum class Argument { Value, Vector, Matrix, Text, NoText, Buffer, AnyBase, OwnAny, Unknown, Gap };

struct ArgumentChild {
    Argument kind;
    Orb_Channel* channel; // null for a gap
};

// Truncation toward zero, saturating at the int32 bounds; NaN gives 0. The expected result is
// written out here rather than taken from the frame's conversion, so that a fault there shows.
std::int32_t SaturatedInt32(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

struct QuipuGraph {
    Urk_FloatChannel* channel = nullptr;
    Urk_BufferChannel* buffer = nullptr;
    Urk_TextChannel* address = nullptr;
    Urk_TextChannel* typeTag = nullptr;
    std::vector<ArgumentChild> arguments;
};

// The message the children describe, or nothing when no message can be built from them.
bool ExpectedMessage(const QuipuGraph& graph, OscMessage& message) {
    if (graph.address == nullptr || graph.address->GetText() == nullptr)
        return false;
    message.address = graph.address->GetText();
    if (message.address.empty() || message.address[0] != '/' ||
        message.address.size() >= kAddressField)
        return false;
    for (const ArgumentChild& argument : graph.arguments) {
        switch (argument.kind) {
        case Argument::Value: {
            auto* value = static_cast<Urk_FloatChannel*>(argument.channel);
            const char first = value->GetChannelName()[0];
            message.arguments.push_back(first == 'I' || first == 'i'
                                            ? OscArgument::Int(SaturatedInt32(value->GetFloat()))
                                            : OscArgument::Float(value->GetFloat()));
            break;
        }
        case Argument::Vector: {
            const Orb_Vector v = static_cast<Urk_VectorChannel*>(argument.channel)->GetVector();
            for (float component : v.v)
                message.arguments.push_back(OscArgument::Float(component));
            break;
        }
        case Argument::Text:
        case Argument::NoText: {
            const char* text = static_cast<Urk_TextChannel*>(argument.channel)->GetText();
            message.arguments.push_back(OscArgument::String(text != nullptr ? text : ""));
            break;
        }
        default:
            break;
        }
    }
    return hardening::EncodedSize(message) <= kMessageCapacity;
}

// The stamps of Quipu's two output children, to tell whether an evaluation wrote them.
struct OutputStamps {
    std::uint32_t buffer = 0;
    std::uint32_t typeTag = 0;
};

OutputStamps StampsOf(const QuipuGraph& graph) {
    OutputStamps stamps;
    if (graph.buffer != nullptr)
        stamps.buffer = graph.buffer->GetTimeStamp();
    if (graph.typeTag != nullptr)
        stamps.typeTag = graph.typeTag->GetTimeStamp();
    return stamps;
}

void CheckQuipu(const QuipuGraph& graph, const OutputStamps& before, float value) {
    OscMessage expected;
    const bool buildable = ExpectedMessage(graph, expected);
    if (!buildable) {
        if (value != -1.0f)
            Fail("Quipu gave " + std::to_string(value) + " for a message it cannot build");
        const OutputStamps after = StampsOf(graph);
        if (after.buffer != before.buffer || after.typeTag != before.typeTag)
            Fail("Quipu wrote an output child for a message it could not build");
        return;
    }
    const std::vector<unsigned char> bytes = hardening::EncodeReference(expected);
    if (value != static_cast<float>(bytes.size()))
        Fail("Quipu gave " + std::to_string(value) + " for a message of " +
             std::to_string(bytes.size()) + " bytes");
    if (bytes.size() % 4 != 0 || bytes.size() > kMessageCapacity)
        Fail("reference message out of shape");
    if (graph.buffer != nullptr) {
        const std::int32_t size = graph.buffer->GetBufferSize();
        const auto* data = static_cast<const unsigned char*>(graph.buffer->GetBufferData());
        if (size != static_cast<std::int32_t>(bytes.size()) || data == nullptr ||
            std::memcmp(data, bytes.data(), bytes.size()) != 0)
            Fail("the Buffer child does not hold the message's bytes");
        std::string error;
        const auto oscpack = hardening::DecodeWithOscpack(data, bytes.size(), &error);
        if (!oscpack || *oscpack != expected)
            Fail("oscpack does not read the message back: " + error);
        const auto liblo = hardening::DecodeWithLiblo(data, bytes.size(), &error);
        if (!liblo || *liblo != expected)
            Fail("liblo does not read the message back: " + error);
    }
    if (graph.typeTag != nullptr &&
        (graph.typeTag->GetText() == nullptr || expected.TypeTags() != graph.typeTag->GetText()))
        Fail("the type-tag child does not hold the whole type-tag string");
}

// --- Slinger -------------------------------------------------------------------------------

enum class SocketFault { None, Startup, Sends };

struct SlingerGraph {
    SocketFault fault = SocketFault::None;
    int faultCode = 0;
    Urk_FloatChannel* channel = nullptr;
    Urk_TextChannel* address = nullptr;
    Urk_FloatChannel* port = nullptr;
    Urk_FloatChannel* mode = nullptr;
    Urk_TextChannel* text = nullptr;
    Urk_FloatChannel* value = nullptr;
    Urk_VectorChannel* vector = nullptr;
    Urk_MatrixChannel* matrix = nullptr;
    Urk_BufferChannel* buffer = nullptr;
};

std::int16_t ModeOf(float value) {
    std::int32_t mode = std::numeric_limits<std::int32_t>::min();
    if (!std::isnan(value) && value < 2147483648.0f && value >= -2147483648.0f)
        mode = static_cast<std::int32_t>(value);
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(mode) & 0xFFFFu);
}

template <class T> void AppendBytes(std::vector<unsigned char>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// The payload the children call for; false when it is beyond the sender's limits and must be
// refused.
bool ExpectedPayload(const SlingerGraph& graph, std::vector<unsigned char>& payload) {
    const std::int16_t mode = graph.mode != nullptr ? ModeOf(graph.mode->GetFloat()) : 0;
    switch (mode) {
    case 0:
        if (graph.text != nullptr && graph.text->GetText() != nullptr) {
            const std::string text = graph.text->GetText();
            if (text.size() > kTextPayloadLimit)
                return false;
            payload.assign(text.begin(), text.end());
        }
        return true;
    case 1:
        if (graph.value != nullptr)
            AppendBytes(payload, graph.value->GetFloat());
        return true;
    case 2:
        if (graph.vector != nullptr)
            AppendBytes(payload, graph.vector->GetVector());
        return true;
    case 3:
        if (graph.matrix != nullptr)
            AppendBytes(payload, graph.matrix->GetMatrix());
        return true;
    case 4: {
        if (graph.buffer == nullptr)
            return true;
        const std::int32_t size = graph.buffer->GetBufferSize();
        const auto* data = static_cast<const unsigned char*>(graph.buffer->GetBufferData());
        if (data == nullptr || size <= 0)
            return true;
        if (size > kBufferPayloadLimit)
            return false;
        payload.assign(data, data + size);
        return true;
    }
    default:
        return true;
    }
}

void CheckSlinger(const SlingerGraph& graph, float value) {
    std::vector<unsigned char> payload;
    const bool sendable = ExpectedPayload(graph, payload);
    const fuzzing::SendRecord send = fuzzing::LastSend();
    const std::string got = "Slinger gave " + std::to_string(value);
    if (graph.fault == SocketFault::Startup) {
        if (value != static_cast<float>(graph.faultCode) || send.attempted)
            Fail(got + " or sent without its socket library");
        return;
    }
    if (!sendable) {
        if (value != static_cast<float>(-EMSGSIZE) || send.attempted)
            Fail(got + " for a payload beyond its limits, which is never sent cut");
        return;
    }
    if (graph.fault == SocketFault::Sends) {
        if (value != static_cast<float>(-graph.faultCode) || send.attempted)
            Fail(got + " for a failing send");
        return;
    }
    if (value >= 0.0f && value != static_cast<float>(payload.size()))
        Fail(got + " for a payload of " + std::to_string(payload.size()) + " bytes");
    if (value >= 0.0f && !send.sent)
        Fail(got + " for a send that never left");
    if (value < 0.0f && send.sent)
        Fail(got + " for a send that went out");
    if (send.sent) {
        auto datagram = process->receiver.Receive(1000);
        if (!datagram)
            Fail("the datagram Slinger reports as sent did not arrive");
        if (*datagram != payload)
            Fail("the datagram is not the payload (" + std::to_string(datagram->size()) +
                 " bytes received, " + std::to_string(payload.size()) + " expected)");
    }
}

// --- The graph from the input ---------------------------------------------------------------

void BuildQuipu(FuzzedDataProvider& in, Graph& graph, QuipuGraph& quipu) {
    Orb_Channel* created = process->quipu->CreateChannel();
    quipu.channel = &graph.Own(dynamic_cast<Urk_FloatChannel*>(created));
    if (in.ConsumeIntegralInRange(0, 7) != 0) {
        quipu.buffer = &graph.Own(new Urk_BufferChannel());
        quipu.channel->LinkChild(0, quipu.buffer);
    }
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        break;
    case 1:
        quipu.address = &graph.Own(new Urk_TextChannel());
        quipu.channel->LinkChild(1, quipu.address);
        break;
    default:
        quipu.address = &graph.Own(new Urk_TextChannel());
        quipu.address->SetText(PickAddressPattern(in).c_str());
        quipu.channel->LinkChild(1, quipu.address);
    }
    if (in.ConsumeBool()) {
        quipu.typeTag = &graph.Own(new Urk_TextChannel());
        quipu.channel->LinkChild(3, quipu.typeTag);
    }

    // Many arguments of one shape reach the message's limits with a short input; a few more than
    // the 306 int32 arguments that fit are enough.
    constexpr std::size_t kMostArguments = 420;
    const int count = in.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const auto kind = static_cast<Argument>(in.ConsumeIntegralInRange(0, 9));
        const int repeat = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange(1, 320);
        const std::string name = PickName(in);
        const float number = PickFloat(in);
        const std::string text = SizedText(in, PickLength(in, 1600), 't');
        for (int r = 0; r < repeat && quipu.arguments.size() < kMostArguments; ++r) {
            Orb_Channel* child = nullptr;
            switch (kind) {
            case Argument::Value: {
                auto& value = graph.Own(new Urk_FloatChannel());
                value.SetFloat(number);
                child = &value;
                break;
            }
            case Argument::Vector:
                child = &graph.Own(new Urk_VectorChannel());
                static_cast<Urk_VectorChannel*>(child)->SetVector(
                    Orb_Vector{{number, -number, number * 0.5f}});
                break;
            case Argument::Matrix:
                child = &graph.Own(new Urk_MatrixChannel());
                break;
            case Argument::Text:
                child = &graph.Own(new Urk_TextChannel());
                static_cast<Urk_TextChannel*>(child)->SetText(text.c_str());
                break;
            case Argument::NoText:
                child = &graph.Own(new Urk_TextChannel());
                break;
            case Argument::Buffer:
                child = &graph.Own(new Urk_BufferChannel());
                static_cast<Urk_BufferChannel*>(child)->SetBufferData(text.data(),
                                                                      (std::int32_t)text.size());
                break;
            case Argument::AnyBase:
                child =
                    &graph.Own(new ForeignChannel(ChannelTypeIds::None, ChannelTypeIds::AnyType));
                break;
            case Argument::OwnAny:
                child =
                    &graph.Own(new ForeignChannel(ChannelTypeIds::AnyType, ChannelTypeIds::None));
                break;
            case Argument::Unknown:
                child = &graph.Own(new ForeignChannel(ChannelTypeIds::None, ChannelTypeIds::None));
                break;
            case Argument::Gap:
                break;
            }
            if (child != nullptr)
                child->SetChannelName(name.c_str());
            quipu.channel->SetLinkAt(2, static_cast<int>(quipu.arguments.size()), child);
            quipu.arguments.push_back(ArgumentChild{kind, child});
        }
    }
}

float PickPort(FuzzedDataProvider& in) {
    const float own = static_cast<float>(process->receiver.Port());
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return own;
    case 1:
        return own + 65536.0f * static_cast<float>(in.ConsumeIntegralInRange(-3, 3));
    case 2:
        return own + 0.75f;
    default:
        return PickFloat(in);
    }
}

void BuildSlinger(FuzzedDataProvider& in, Graph& graph, SlingerGraph& slinger,
                  const QuipuGraph& quipu) {
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
        slinger.fault = SocketFault::Startup;
        slinger.faultCode = in.ConsumeIntegralInRange(1, 20000);
        sockets::seam::FailStartups(slinger.faultCode, in.ConsumeIntegralInRange(1, 200));
        break;
    case 1:
        slinger.fault = SocketFault::Sends;
        slinger.faultCode = in.ConsumeIntegralInRange(1, 200);
        break;
    default:
        break;
    }
    Orb_Channel* created = process->slinger->CreateChannel();
    sockets::seam::Reset();
    if (slinger.fault == SocketFault::Sends)
        sockets::seam::FailSends(slinger.faultCode);
    slinger.channel = &graph.Own(dynamic_cast<Urk_FloatChannel*>(created));
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        break;
    case 1:
        slinger.address = &graph.Own(new Urk_TextChannel());
        break;
    case 2: // beyond the 15 characters of a dotted address: refused
        slinger.address = &graph.Own(new Urk_TextChannel());
        slinger.address->SetText(
            ("127.0.0.1" + SizedText(in, 7 + PickLength(in, 5000), ' ')).c_str());
        break;
    case 3: // anything at all: the guard keeps every destination but our own off the wire
        slinger.address = &graph.Own(new Urk_TextChannel());
        slinger.address->SetText(SizedText(in, PickLength(in, 20), '.').c_str());
        break;
    default:
        slinger.address = &graph.Own(new Urk_TextChannel());
        slinger.address->SetText("127.0.0.1");
    }
    if (slinger.address != nullptr)
        slinger.channel->LinkChild(0, slinger.address);
    if (in.ConsumeIntegralInRange(0, 5) != 0) {
        slinger.port = &graph.Own(new Urk_FloatChannel());
        slinger.port->SetFloat(PickPort(in));
        slinger.channel->LinkChild(1, slinger.port);
    }
    if (in.ConsumeIntegralInRange(0, 5) != 0) {
        slinger.mode = &graph.Own(new Urk_FloatChannel());
        slinger.mode->SetFloat(
            in.ConsumeBool() ? static_cast<float>(in.ConsumeIntegralInRange(0, 4)) : PickFloat(in));
        slinger.channel->LinkChild(2, slinger.mode);
    }
    if (in.ConsumeBool()) {
        slinger.text = &graph.Own(new Urk_TextChannel());
        if (in.ConsumeIntegralInRange(0, 5) != 0)
            slinger.text->SetText(SizedText(in, PickLength(in, 2000), 'p').c_str());
        slinger.channel->LinkChild(3, slinger.text);
    }
    if (in.ConsumeBool()) {
        slinger.value = &graph.Own(new Urk_FloatChannel());
        slinger.value->SetFloat(PickFloat(in));
        slinger.channel->LinkChild(4, slinger.value);
    }
    if (in.ConsumeBool()) {
        slinger.vector = &graph.Own(new Urk_VectorChannel());
        slinger.vector->SetVector(Orb_Vector{{PickFloat(in), PickFloat(in), PickFloat(in)}});
        slinger.channel->LinkChild(5, slinger.vector);
    }
    if (in.ConsumeBool()) {
        slinger.matrix = &graph.Own(new Urk_MatrixChannel());
        Orb_Matrix matrix{};
        for (float& element : matrix.m)
            element = PickFloat(in);
        slinger.matrix->SetMatrix(matrix);
        slinger.channel->LinkChild(6, slinger.matrix);
    }
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        break;
    case 1:
    case 2: // the encoder's output, the chain the two channels are made for
        slinger.buffer = quipu.buffer;
        break;
    case 3: {
        slinger.buffer = &graph.Own(new Urk_BufferChannel());
        const std::string bytes = SizedText(in, PickLength(in, 2000), '\x5a');
        slinger.buffer->SetBufferData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        break;
    }
    default: {
        const bool noData = in.ConsumeBool();
        const std::int32_t size = noData ? in.ConsumeIntegralInRange<std::int32_t>(-5, 5000)
                                         : in.ConsumeIntegralInRange<std::int32_t>(
                                               std::numeric_limits<std::int32_t>::min(), -1);
        auto& lying = graph.Own(new LyingBuffer(size, noData));
        const std::string bytes = SizedText(in, PickLength(in, 64), '\x33');
        lying.SetBufferData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        slinger.buffer = &lying;
    }
    }
    if (slinger.buffer != nullptr)
        slinger.channel->LinkChild(7, slinger.buffer);
}

// Changes between two rounds, the kinds of change a user makes while the graph runs.
void ChangeBetweenRounds(FuzzedDataProvider& in, Graph& graph, SlingerGraph& slinger) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
        break;
    case 1: // the same text again: a new stamp only
        if (slinger.address != nullptr && slinger.address->GetText() != nullptr)
            slinger.address->SetText(std::string(slinger.address->GetText()).c_str());
        break;
    case 2:
        if (slinger.port != nullptr)
            slinger.port->SetFloat(PickPort(in));
        break;
    case 3:
        if (slinger.port != nullptr) {
            slinger.channel->UnlinkChild(1);
            slinger.port = nullptr;
        } else {
            slinger.port = &graph.Own(new Urk_FloatChannel());
            slinger.port->SetFloat(PickPort(in));
            slinger.channel->LinkChild(1, slinger.port);
        }
        break;
    default:
        if (slinger.mode != nullptr)
            slinger.mode->SetFloat(static_cast<float>(in.ConsumeIntegralInRange(-1, 5)));
    }
}

float Evaluate(Urk_FloatChannel& channel, const char* what) {
    try {
        return channel.GetFloat();
    } catch (...) {
        Fail(std::string("an exception left ") + what + "'s GetFloat");
    }
}

// One input: the graph it describes, evaluated for a few rounds. The graph, and with it every
// channel, is gone before the caller looks at the closes.
void EvaluateGraph(FuzzedDataProvider& in) {
    Graph graph;
    QuipuGraph quipu;
    SlingerGraph slinger;
    BuildQuipu(in, graph, quipu);
    BuildSlinger(in, graph, slinger, quipu);

    const int rounds = in.ConsumeIntegralInRange(1, 3);
    for (int round = 0; round < rounds; ++round) {
        if (round > 0)
            ChangeBetweenRounds(in, graph, slinger);
        const OutputStamps before = StampsOf(quipu);
        CheckQuipu(quipu, before, Evaluate(*quipu.channel, "Quipu"));
        process->receiver.Drain();
        fuzzing::ForgetLastSend();
        CheckSlinger(slinger, Evaluate(*slinger.channel, "Slinger"));
    }
    sockets::seam::Reset();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    process = new Process;
    process->engine.SetEcho(nullptr);
    Engine::SetCurrent(&process->engine);
    process->quipu = OpenModule("Quipu");
    process->slinger = OpenModule("Slinger");
    if (!fuzzing::SendGuardHolds())
        Fail("the send guard does not stand between the socket library and the network");
    fuzzing::InstallSendGuard(process->receiver.Port());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const long failedCloses = hardening::FailedCloses();
    {
        FuzzedDataProvider in(data, size);
        EvaluateGraph(in);
    }
    if (hardening::FailedCloses() != failedCloses)
        Fail("a socket was closed twice");
    return 0;
}
