// Sending one datagram to a loopback receiver: the Slinger module (encode mode 4, payload from a
// Buffer channel) against a bare sendto loop of the same bytes, and the Quipu-then-Slinger pair
// against liblo's lo_send of the same OSC message.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <lo/lo.h>

#include "AllocationCounter.h"
#include "BenchHost.h"
#include "LoopbackReceiver.h"
#include "Messages.h"

namespace bench {
namespace {

// Sends per timed batch. The receiver is drained between batches, outside the timed region, so
// no send finds its queue full; the receive buffer holds far more than one batch.
constexpr int kBatch = 32;
constexpr int kWarmUpBatches = 32;
constexpr std::size_t kLargest = 65536;
constexpr std::size_t kKeptBatches = 1 << 16;

// The 12-byte payload is the OSC message "/a" with one float; larger ones are a byte pattern.
std::vector<unsigned char> PayloadOf(std::size_t size) {
    std::vector<unsigned char> payload(size);
    char message[64];
    if (OneFloat().oscpack(message, sizeof message) == size) {
        std::memcpy(payload.data(), message, size);
    } else {
        for (std::size_t i = 0; i < size; ++i)
            payload[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    return payload;
}

// Checks that one evaluation delivers exactly `expected` to the receiver.
bool DeliversExactly(LoopbackReceiver& receiver, const std::vector<unsigned char>& expected,
                     const std::function<void()>& evaluate) {
    receiver.Drain();
    evaluate();
    static unsigned char received[kLargest];
    long size = receiver.Receive(received, sizeof received, 1000);
    return size == static_cast<long>(expected.size()) &&
           std::memcmp(received, expected.data(), expected.size()) == 0;
}

// Times `evaluate` in batches and reports, besides Google Benchmark's mean batch time, per
// evaluation: the median batch's time (ns_per_eval), which a stray interrupt or reschedule in
// one batch does not move; the heap allocations after the warm-up (allocs_per_eval); and the
// datagrams that never reached the receiver (lost).
template <class Evaluate>
void RunBatches(benchmark::State& state, LoopbackReceiver& receiver, Evaluate evaluate) {
    for (int batch = 0; batch < kWarmUpBatches; ++batch) {
        for (int i = 0; i < kBatch; ++i)
            evaluate();
        receiver.Drain();
    }

    using Clock = std::chrono::steady_clock;
    // Reserved before counting starts; batches beyond it are timed but not kept for the median.
    std::vector<double> batchSeconds;
    batchSeconds.reserve(kKeptBatches);
    long received = 0;
    AllocationWindow allocations;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            evaluate();
        const Clock::time_point stop = Clock::now();
        received += receiver.Drain();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(seconds);
        if (batchSeconds.size() < batchSeconds.capacity())
            batchSeconds.push_back(seconds);
    }
    const double evaluations = static_cast<double>(state.iterations()) * kBatch;
    state.counters["allocs_per_eval"] = allocations.PerEvaluation(evaluations);
    received += receiver.Drain();
    state.counters["lost"] = evaluations - static_cast<double>(received);
    if (!batchSeconds.empty()) {
        auto middle = batchSeconds.begin() + static_cast<std::ptrdiff_t>(batchSeconds.size() / 2);
        std::nth_element(batchSeconds.begin(), middle, batchSeconds.end());
        state.counters["ns_per_eval"] = *middle * 1e9 / kBatch;
    }
}

// A Slinger aimed at the receiver in encode mode 4, reading its payload from `buffer`; null, with
// `error` saying why, when there is none or the allocation counter would not see its host.
Urk_FloatChannel* CreateSlinger(BenchHost& host, LoopbackReceiver& receiver,
                                Urk_BufferChannel& buffer, std::string& error) {
    if (!host.CounterSeesHostAllocations()) {
        error = "the allocation counter does not see the host library's allocations";
        return nullptr;
    }
    Urk_FloatChannel* slinger = host.Create("Slinger", error);
    if (slinger == nullptr)
        return nullptr;
    try {
        slinger->LinkChild(0, &host.Text("address", "127.0.0.1"));
        slinger->LinkChild(1, &host.Value("port", static_cast<float>(receiver.Port())));
        slinger->LinkChild(2, &host.Value("mode", 4.0f));
        slinger->LinkChild(7, &buffer);
    } catch (const std::exception& refused) {
        error = refused.what();
        return nullptr;
    }
    return slinger;
}

void SendSlinger(benchmark::State& state, std::size_t size) {
    const std::vector<unsigned char> payload = PayloadOf(size);
    std::string error;
    try {
        LoopbackReceiver receiver;
        BenchHost host;
        Urk_BufferChannel& buffer = host.Buffer("payload");
        buffer.SetBufferData(payload.data(), static_cast<std::int32_t>(payload.size()));
        Urk_FloatChannel* slinger = CreateSlinger(host, receiver, buffer, error);
        if (slinger == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!DeliversExactly(receiver, payload, [&] { slinger->GetFloat(); }) ||
            slinger->GetStoredFloat() != static_cast<float>(size)) {
            state.SkipWithError("Slinger did not send the buffer's bytes");
            return;
        }
        RunBatches(state, receiver, [&] { benchmark::DoNotOptimize(slinger->GetFloat()); });
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

void SendBare(benchmark::State& state, std::size_t size) {
    const std::vector<unsigned char> payload = PayloadOf(size);
    try {
        LoopbackReceiver receiver;
        BareSender sender(receiver.Port());
        auto send = [&] { benchmark::DoNotOptimize(sender.Send(payload.data(), payload.size())); };
        if (!DeliversExactly(receiver, payload, send)) {
            state.SkipWithError("the bare sendto did not deliver");
            return;
        }
        RunBatches(state, receiver, send);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

void EncodeSendOurs(benchmark::State& state) {
    std::string error;
    try {
        LoopbackReceiver receiver;
        BenchHost host;
        Urk_FloatChannel* quipu = host.Create("Quipu", error);
        if (quipu == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        Urk_BufferChannel& buffer = host.Buffer("message");
        LinkEncoder(host, *quipu, OneFloat(), buffer, host.Text("type tags", nullptr));
        Urk_FloatChannel* slinger = CreateSlinger(host, receiver, buffer, error);
        if (slinger == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto evaluate = [&] {
            benchmark::DoNotOptimize(quipu->GetFloat());
            benchmark::DoNotOptimize(slinger->GetFloat());
        };
        if (!DeliversExactly(receiver, PayloadOf(12), evaluate)) {
            state.SkipWithError("Quipu then Slinger did not deliver the message /a ,f 1.5");
            return;
        }
        RunBatches(state, receiver, evaluate);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

void EncodeSendLiblo(benchmark::State& state) {
    try {
        LoopbackReceiver receiver;
        const std::string port = std::to_string(receiver.Port());
        lo_address target = lo_address_new("127.0.0.1", port.c_str());
        if (target == nullptr) {
            state.SkipWithError("lo_address_new failed");
            return;
        }
        auto send = [&] { benchmark::DoNotOptimize(lo_send(target, "/a", "f", 1.5f)); };
        if (DeliversExactly(receiver, PayloadOf(12), send))
            RunBatches(state, receiver, send);
        else
            state.SkipWithError("lo_send did not deliver the message /a ,f 1.5");
        lo_address_free(target);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

const bool registered = [] {
    for (std::size_t size : {std::size_t{12}, std::size_t{1518}}) {
        const std::string name = "send_" + std::to_string(size);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), SendSlinger, size)->UseManualTime();
        benchmark::RegisterBenchmark((name + "/sendto").c_str(), SendBare, size)->UseManualTime();
    }
    benchmark::RegisterBenchmark("encode_send_a_f/ours", EncodeSendOurs)->UseManualTime();
    benchmark::RegisterBenchmark("encode_send_a_f/lo_send", EncodeSendLiblo)->UseManualTime();
    return true;
}();

} // namespace
} // namespace bench
