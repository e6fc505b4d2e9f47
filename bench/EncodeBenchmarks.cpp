// Encoding one OSC message: the Quipu module, evaluated as the host evaluates it, against the same
// message written with bare oscpack and with liblo.

#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <lo/lo.h>
#include <osc/OscOutboundPacketStream.h>

#include "AllocationWindow.h"
#include "BenchHost.h"
#include "Messages.h"
#include "Paired.h"
#include "lattice/ChannelType.h"

namespace bench {
namespace {

constexpr std::size_t kCapacity = 1536;
constexpr int kWarmUp = 1000;
constexpr int kBatch = 256;
constexpr int kWarmUpBatches = 8;

// The type-tag string of a finished message: directly after the padded address pattern.
std::string TypeTagsOf(const char* message, std::size_t size) {
    std::size_t addressLength = strnlen(message, size);
    std::size_t offset = (addressLength / 4 + 1) * 4;
    return offset < size ? std::string(message + offset, strnlen(message + offset, size - offset))
                         : std::string();
}

// Builds, serialises into storage and frees one liblo message, as a liblo user does per message.
void SerialiseWithLiblo(const MessageCase& message, char (&storage)[kCapacity]) {
    lo_message built = message.liblo();
    std::size_t size = 0;
    benchmark::DoNotOptimize(lo_message_serialise(built, message.address, storage, &size));
    benchmark::ClobberMemory();
    lo_message_free(built);
}

// Whether liblo writes the very bytes oscpack writes for the message.
bool LibloMatchesOscpack(const MessageCase& message) {
    char expected[kCapacity];
    const std::size_t expectedSize = message.oscpack(expected, sizeof expected);
    lo_message check = message.liblo();
    std::size_t size = lo_message_length(check, message.address);
    bool same = false;
    if (size == expectedSize) {
        char written[kCapacity];
        lo_message_serialise(check, message.address, written, &size);
        same = size == expectedSize && std::memcmp(written, expected, size) == 0;
    }
    lo_message_free(check);
    return same;
}

// The floor of one evaluation: through the encoder channel's own children, exactly the calls on
// the host that an evaluation must make for the message, and the message built with bare
// oscpack, nothing else. The look-ups of the Buffer child and its size query; the address child
// and its text; the child count; per argument number its look-up by link position, its channel
// name's first character (which chooses int32 or float32), its look-up by child index and type
// record by value, and its value, vector or text; then the Buffer child again and the hand-over
// of the bytes, and the type-tag child and the hand-over of the type tags, which lie in the
// message right after the padded address. What the floor leaves out is what the encoder adds:
// the classification of the type record, the checks and bounded copies of the texts, the
// conversions' limits, the failure handling.
class Floor {
public:
    Floor(Urk_FloatChannel& quipu, const MessageCase& message)
        : quipu(quipu), typeTagOffset((std::strlen(message.address) + 4) & ~std::size_t{3}) {
        for (const Argument& argument : message.arguments)
            kinds.push_back(argument.kind);
    }

    // Not inlined into the timing loop, which could then carry work from one evaluation to the
    // next: it is called once per evaluation, as the host calls GetFloat.
    [[gnu::noinline]] std::size_t Evaluate() {
        benchmark::DoNotOptimize(
            static_cast<Urk_BufferChannel*>(quipu.GetChild(0))->GetBufferSize());
        const char* address = static_cast<Urk_TextChannel*>(quipu.GetChild(1))->GetText();
        char storage[kCapacity];
        osc::OutboundPacketStream stream(storage, kCapacity);
        stream << osc::BeginMessage(address);
        const int argumentNumbers = quipu.GetChildCount() - 2;
        for (int i = 0; i < argumentNumbers; ++i) {
            Orb_Channel* argument = quipu.GetChildFromLinkPosition(2, i);
            if (argument == nullptr)
                continue;
            benchmark::DoNotOptimize(argument->GetChannelName()[0]);
            ChannelType type = quipu.GetChild(i + 2)->GetChannelType();
            benchmark::DoNotOptimize(type);
            switch (kinds[static_cast<std::size_t>(i)]) {
            case Argument::Kind::Float:
                stream << static_cast<Urk_FloatChannel*>(argument)->GetFloat();
                break;
            case Argument::Kind::Int:
                stream << static_cast<osc::int32>(
                    static_cast<Urk_FloatChannel*>(argument)->GetFloat());
                break;
            case Argument::Kind::Text:
                stream << static_cast<Urk_TextChannel*>(argument)->GetText();
                break;
            case Argument::Kind::Vector: {
                const Orb_Vector vector = static_cast<Urk_VectorChannel*>(argument)->GetVector();
                stream << vector.v[0] << vector.v[1] << vector.v[2];
                break;
            }
            }
        }
        stream << osc::EndMessage;
        const std::size_t size = stream.Size();
        static_cast<Urk_BufferChannel*>(quipu.GetChild(0))
            ->SetBufferData(storage, static_cast<std::int32_t>(size));
        static_cast<Urk_TextChannel*>(quipu.GetChildFromLinkPosition(3, 0))
            ->SetText(storage + typeTagOffset);
        return size;
    }

private:
    Urk_FloatChannel& quipu;
    std::size_t typeTagOffset;
    std::vector<Argument::Kind> kinds;
};

// Whether the Buffer and type-tag children hold exactly the message bare oscpack writes.
bool HoldsTheMessage(const MessageCase& message, Urk_BufferChannel& buffer,
                     Urk_TextChannel& typeTags) {
    char expected[kCapacity];
    const std::size_t size = message.oscpack(expected, sizeof expected);
    const char* tags = typeTags.GetText();
    return buffer.GetBufferSize() == static_cast<std::int32_t>(size) &&
           std::memcmp(buffer.GetBufferData(), expected, size) == 0 && tags != nullptr &&
           TypeTagsOf(expected, size) == tags;
}

void EncodeQuipu(benchmark::State& state, const MessageCase* message) {
    BenchHost host;
    if (!host.CounterSeesHostAllocations()) {
        state.SkipWithError("the allocation counter does not see the host library's allocations");
        return;
    }
    std::string error;
    Urk_FloatChannel* quipu = host.Create("Quipu", error);
    if (quipu == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    Urk_BufferChannel& buffer = host.Buffer("message");
    Urk_TextChannel& typeTags = host.Text("type tags", nullptr);
    try {
        LinkEncoder(host, *quipu, *message, buffer, typeTags);
    } catch (const std::exception& refused) {
        state.SkipWithError(refused.what());
        return;
    }
    for (int i = 0; i < kWarmUp; ++i)
        quipu->GetFloat();

    char expected[kCapacity];
    const std::size_t size = message->oscpack(expected, sizeof expected);
    if (quipu->GetFloat() != static_cast<float>(size) ||
        !HoldsTheMessage(*message, buffer, typeTags)) {
        state.SkipWithError("Quipu's message or type tags differ from bare oscpack's");
        return;
    }
    if (!LibloMatchesOscpack(*message)) {
        state.SkipWithError("liblo's message differs from bare oscpack's");
        return;
    }
    // The floor writes into the same children; cleared first, so that the check sees its work.
    Floor floor(*quipu, *message);
    buffer.SetBufferData(nullptr, 0);
    typeTags.SetText(nullptr);
    if (floor.Evaluate() != size || !HoldsTheMessage(*message, buffer, typeTags)) {
        state.SkipWithError("the floor's message or type tags differ from bare oscpack's");
        return;
    }

    char storage[kCapacity];
    RunPaired(
        state, kBatch, kWarmUpBatches, {"oscpack", "liblo", "floor"}, [] {},
        [&] { benchmark::DoNotOptimize(quipu->GetFloat()); },
        [&] {
            benchmark::DoNotOptimize(message->oscpack(storage, sizeof storage));
            benchmark::ClobberMemory();
        },
        [&] { SerialiseWithLiblo(*message, storage); },
        [&] { benchmark::DoNotOptimize(floor.Evaluate()); });
}

void EncodeOscpack(benchmark::State& state, const MessageCase* message) {
    char storage[kCapacity];
    AllocationWindow allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(message->oscpack(storage, sizeof storage));
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_eval"] = allocations.PerEvaluation(state.iterations());
}

void EncodeLiblo(benchmark::State& state, const MessageCase* message) {
    if (!LibloMatchesOscpack(*message)) {
        state.SkipWithError("liblo's message differs from bare oscpack's");
        return;
    }
    char storage[kCapacity];
    AllocationWindow allocations;
    for (auto _ : state)
        SerialiseWithLiblo(*message, storage);
    state.counters["allocs_per_eval"] = allocations.PerEvaluation(state.iterations());
}

void RegisterFigure(const char* figure, const MessageCase& message) {
    const std::string name(figure);
    benchmark::RegisterBenchmark((name + "/ours").c_str(), EncodeQuipu, &message)->UseManualTime();
    benchmark::RegisterBenchmark((name + "/oscpack").c_str(), EncodeOscpack, &message);
    benchmark::RegisterBenchmark((name + "/liblo_serialise").c_str(), EncodeLiblo, &message);
}

const bool registered = [] {
    RegisterFigure("encode_a_f", OneFloat());
    RegisterFigure("encode_mixed_fisfffs", Mixed());
    RegisterFigure("encode_28f", TwentyEightFloats());
    return true;
}();

} // namespace
} // namespace bench
