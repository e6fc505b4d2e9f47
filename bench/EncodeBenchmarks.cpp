// Encoding one OSC message: the Quipu module, evaluated as the host evaluates it, against the same
// message written with bare oscpack and with liblo.

#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <string>

#include <lo/lo.h>

#include "AllocationWindow.h"
#include "BenchHost.h"
#include "Messages.h"
#include "Paired.h"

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
    std::size_t size = message->oscpack(expected, sizeof expected);
    const char* tags = typeTags.GetText();
    if (quipu->GetFloat() != static_cast<float>(size) ||
        buffer.GetBufferSize() != static_cast<std::int32_t>(size) ||
        std::memcmp(buffer.GetBufferData(), expected, size) != 0 || tags == nullptr ||
        TypeTagsOf(expected, size) != tags) {
        state.SkipWithError("Quipu's message or type tags differ from bare oscpack's");
        return;
    }
    if (!LibloMatchesOscpack(*message)) {
        state.SkipWithError("liblo's message differs from bare oscpack's");
        return;
    }

    char storage[kCapacity];
    RunPaired(
        state, kBatch, kWarmUpBatches, {"oscpack", "liblo"}, [] {},
        [&] { benchmark::DoNotOptimize(quipu->GetFloat()); },
        [&] {
            benchmark::DoNotOptimize(message->oscpack(storage, sizeof storage));
            benchmark::ClobberMemory();
        },
        [&] { SerialiseWithLiblo(*message, storage); });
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
