// Receiving: a Catcher evaluation with nothing waiting against one bare non-blocking recvfrom
// that finds nothing, and with one message waiting against a bare recvfrom of it plus decoding
// it with the decoder Catcher uses and reading its float, and against a bare drain (recvfrom
// until nothing is left) with the same decoding.

#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <string>

#include "BareReceiver.h"
#include "BareSender.h"
#include "BenchHost.h"
#include "Messages.h"
#include "Paired.h"
#include "decoder/Datagram.h"

namespace bench {
namespace {

constexpr int kEmptyBatch = 32;
constexpr int kWarmUpBatches = 32;
constexpr std::size_t kCapacity = 65536;

// A Catcher bound to a free loopback port with its three outputs linked; null, with `error`
// saying why, when there is none or it did not bind.
Urk_FloatChannel* CreateCatcher(BenchHost& host, std::uint16_t& port, Urk_TextChannel*& address,
                                std::string& error) {
    if (!host.CounterSeesHostAllocations()) {
        error = "the allocation counter does not see the host library's allocations";
        return nullptr;
    }
    Urk_FloatChannel* catcher = host.Create("Catcher", error);
    if (catcher == nullptr)
        return nullptr;
    port = FreeLoopbackPort();
    address = &host.Text("address", nullptr);
    try {
        catcher->LinkChild(0, &host.Text("local IP", "127.0.0.1"));
        catcher->LinkChild(1, &host.Value("port", static_cast<float>(port)));
        catcher->LinkChild(4, &host.Buffer("message"));
        catcher->LinkChild(5, address);
        catcher->LinkChild(6, &host.Text("type tags", nullptr));
    } catch (const std::exception& refused) {
        error = refused.what();
        return nullptr;
    }
    catcher->GetFloat();
    return catcher;
}

// The bare receiving side: one recvfrom, and for a datagram, the decoder's check and walk to
// the first argument of the first message.
float BareReceiveAndDecode(BareReceiver& bare, unsigned char* buffer, float held) {
    const long length = bare.Receive(buffer, kCapacity);
    if (length < 0)
        return held;
    float value = held;
    decoder::Decode(buffer, static_cast<std::size_t>(length),
                    [&](const decoder::Message& message, const decoder::MessageContext&) {
                        decoder::Argument argument{};
                        if (message.ArgumentAt(0, argument) && argument.tag == 'f')
                            value = argument.float32;
                    });
    return value;
}

// As a receiver that takes whatever waits must: recvfrom until nothing is left (one more call,
// which finds nothing), decoding each datagram.
float BareDrainAndDecode(BareReceiver& bare, unsigned char* buffer, float held) {
    float value = held;
    for (;;) {
        const float next = BareReceiveAndDecode(bare, buffer, value);
        if (bare.LastFoundNothing())
            return value;
        value = next;
    }
}

// Runs `body(catcher, port, address)` with a Catcher from CreateCatcher; the benchmark is skipped,
// saying why, when there is none or anything throws.
template <class Body> void WithCatcher(benchmark::State& state, Body&& body) {
    std::string error;
    try {
        BenchHost host;
        std::uint16_t port = 0;
        Urk_TextChannel* address = nullptr;
        Urk_FloatChannel* catcher = CreateCatcher(host, port, address, error);
        if (catcher == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        body(*catcher, port, *address);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

void ReceiveNothing(benchmark::State& state) {
    WithCatcher(state, [&](Urk_FloatChannel& catcher, std::uint16_t, Urk_TextChannel&) {
        BareReceiver bare;
        static unsigned char buffer[kCapacity];
        RunPaired(
            state, kEmptyBatch, kWarmUpBatches, {"recvfrom"}, [] {},
            [&] { benchmark::DoNotOptimize(catcher.GetFloat()); },
            [&] { benchmark::DoNotOptimize(bare.Receive(buffer, sizeof buffer)); });
    });
}

// Each evaluation finds exactly one message: the message for the next batch (of one) is sent
// between batches, outside all timing. The counter "lost" is the messages sent that no
// evaluation took, which a sound run keeps at 0.
void ReceiveOne(benchmark::State& state) {
    WithCatcher(
        state, [&](Urk_FloatChannel& catcher, std::uint16_t port, Urk_TextChannel& address) {
            BareReceiver bare;
            BareReceiver draining;
            BareSender toCatcher(port);
            BareSender toBare(bare.Port());
            BareSender toDraining(draining.Port());
            char message[64];
            const std::size_t size = OneFloat().oscpack(message, sizeof message);
            static unsigned char buffer[kCapacity];

            long sent = 0;
            long taken = 0;
            std::uint32_t stamp = address.GetTimeStamp();
            // Batches run ours, then each baseline in turn: after each, one message for the side
            // that runs next.
            int next = 1;
            auto between = [&] {
                if (next == 0) {
                    toCatcher.Send(message, size);
                    ++sent;
                } else if (next == 1) {
                    toBare.Send(message, size);
                } else {
                    toDraining.Send(message, size);
                }
                next = (next + 1) % 3;
            };
            toCatcher.Send(message, size);
            ++sent;
            RunPaired(
                state, 1, kWarmUpBatches, {"recvfrom_decode", "drain_decode"}, between,
                [&] {
                    benchmark::DoNotOptimize(catcher.GetFloat());
                    if (address.GetTimeStamp() != stamp) {
                        stamp = address.GetTimeStamp();
                        ++taken;
                    }
                },
                [&] { benchmark::DoNotOptimize(BareReceiveAndDecode(bare, buffer, 0.0f)); },
                [&] { benchmark::DoNotOptimize(BareDrainAndDecode(draining, buffer, 0.0f)); });
            catcher.GetFloat();
            if (address.GetTimeStamp() != stamp)
                ++taken;
            // What the baselines did not take is lost too.
            long left = 0;
            while (bare.Receive(buffer, kCapacity) >= 0 || draining.Receive(buffer, kCapacity) >= 0)
                ++left;
            state.counters["lost"] = static_cast<double>(sent - taken + left);
        });
}

const bool registered = [] {
    benchmark::RegisterBenchmark("receive_empty/ours", ReceiveNothing)->UseManualTime();
    benchmark::RegisterBenchmark("receive_one/ours", ReceiveOne)->UseManualTime();
    return true;
}();

} // namespace
} // namespace bench
