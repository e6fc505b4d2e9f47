// Sending one datagram to a loopback receiver: the Slinger module (encode mode 4, payload from a
// Buffer channel) against a bare sendto loop of the same bytes, and the Quipu-then-Slinger pair
// against liblo's lo_send of the same OSC message.

#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <lo/lo.h>

#include "BareSender.h"
#include "BenchHost.h"
#include "LoopbackReceiver.h"
#include "Messages.h"
#include "Paired.h"

namespace bench {
namespace {

using testing_support::LoopbackReceiver;

// As large as net.core.rmem_max lets it be, so a whole batch fits between drains.
constexpr int kReceiveBuffer = 64 << 20;

// Sends per timed batch. The receiver is drained after every batch, outside all timing, so no
// send finds its queue full; the receive buffer holds far more than one batch.
constexpr int kBatch = 32;
constexpr int kWarmUpBatches = 32;
constexpr std::size_t kLargest = 65536;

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
    const long size = receiver.ReceiveInto(received, sizeof received, 1000);
    return size == static_cast<long>(expected.size()) &&
           std::memcmp(received, expected.data(), expected.size()) == 0;
}

// Counts what the senders of one benchmark sent and what reached the receiver, and reports the
// difference as the counter "lost", which a sound run keeps at 0.
class Tally {
public:
    explicit Tally(LoopbackReceiver& receiver) : receiver(receiver) { receiver.Drain(); }
    void Sent() { ++sent; }
    void Drain() { received += receiver.Drain(); }
    void Report(benchmark::State& state) {
        Drain();
        state.counters["lost"] = static_cast<double>(sent - received);
    }

private:
    LoopbackReceiver& receiver;
    long sent = 0;
    long received = 0;
};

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
        LoopbackReceiver receiver(kReceiveBuffer);
        BareSender bare(receiver.Port());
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
        Tally tally(receiver);
        RunPaired(
            state, kBatch, kWarmUpBatches, {"sendto"}, [&] { tally.Drain(); },
            [&] {
                benchmark::DoNotOptimize(slinger->GetFloat());
                tally.Sent();
            },
            [&] {
                benchmark::DoNotOptimize(bare.Send(payload.data(), payload.size()));
                tally.Sent();
            });
        tally.Report(state);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

void SendBare(benchmark::State& state, std::size_t size) {
    const std::vector<unsigned char> payload = PayloadOf(size);
    try {
        LoopbackReceiver receiver(kReceiveBuffer);
        BareSender bare(receiver.Port());
        auto send = [&] { benchmark::DoNotOptimize(bare.Send(payload.data(), payload.size())); };
        if (!DeliversExactly(receiver, payload, send)) {
            state.SkipWithError("the bare sendto did not deliver");
            return;
        }
        Tally tally(receiver);
        RunPaired(
            state, kBatch, kWarmUpBatches, {}, [&] { tally.Drain(); },
            [&] {
                send();
                tally.Sent();
            });
        tally.Report(state);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

// lo_send of "/a" with the float 1.5 to the receiver.
class LibloSender {
public:
    explicit LibloSender(std::uint16_t port)
        : target(lo_address_new("127.0.0.1", std::to_string(port).c_str())) {}
    ~LibloSender() {
        if (target != nullptr)
            lo_address_free(target);
    }
    LibloSender(const LibloSender&) = delete;
    LibloSender& operator=(const LibloSender&) = delete;

    bool Ready() const { return target != nullptr; }
    int Send() { return lo_send(target, "/a", "f", 1.5f); }

private:
    lo_address target;
};

void EncodeSendOurs(benchmark::State& state) {
    std::string error;
    try {
        LoopbackReceiver receiver(kReceiveBuffer);
        LibloSender liblo(receiver.Port());
        BareSender bare(receiver.Port());
        const std::vector<unsigned char> message = PayloadOf(12);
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
        auto ours = [&] {
            benchmark::DoNotOptimize(quipu->GetFloat());
            benchmark::DoNotOptimize(slinger->GetFloat());
        };
        if (!DeliversExactly(receiver, PayloadOf(12), ours)) {
            state.SkipWithError("Quipu then Slinger did not deliver the message /a ,f 1.5");
            return;
        }
        if (!liblo.Ready() || !DeliversExactly(receiver, PayloadOf(12), [&] { liblo.Send(); })) {
            state.SkipWithError("lo_send did not deliver the message /a ,f 1.5");
            return;
        }
        auto sendBare = [&] {
            benchmark::DoNotOptimize(bare.Send(message.data(), message.size()));
        };
        if (!DeliversExactly(receiver, message, sendBare)) {
            state.SkipWithError("the bare sendto did not deliver the message /a ,f 1.5");
            return;
        }
        Tally tally(receiver);
        RunPaired(
            state, kBatch, kWarmUpBatches, {"lo_send", "sendto"}, [&] { tally.Drain(); },
            [&] {
                ours();
                tally.Sent();
            },
            [&] {
                benchmark::DoNotOptimize(liblo.Send());
                tally.Sent();
            },
            [&] {
                sendBare();
                tally.Sent();
            });
        tally.Report(state);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

void EncodeSendLiblo(benchmark::State& state) {
    try {
        LoopbackReceiver receiver(kReceiveBuffer);
        LibloSender liblo(receiver.Port());
        if (!liblo.Ready() || !DeliversExactly(receiver, PayloadOf(12), [&] { liblo.Send(); })) {
            state.SkipWithError("lo_send did not deliver the message /a ,f 1.5");
            return;
        }
        Tally tally(receiver);
        RunPaired(
            state, kBatch, kWarmUpBatches, {}, [&] { tally.Drain(); },
            [&] {
                benchmark::DoNotOptimize(liblo.Send());
                tally.Sent();
            });
        tally.Report(state);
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
