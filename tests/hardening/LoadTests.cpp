#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HostGraph.h"
#include "LoopbackReceiver.h"
#include "OscCodec.h"
#include "lattice/DataChannels.h"

namespace {

using hardening::OscArgument;
using hardening::OscMessage;
using testing_support::HostGraph;

// Message number n of the stream: its number as an int32 right after the fixed address and type
// tags, so a receiver can tell which message a datagram claims to be, then a float and a text
// whose length varies with n, so the datagrams are not all of one size.
OscMessage StreamMessage(std::int32_t n) {
    return OscMessage{"/load",
                      {OscArgument::Int(n), OscArgument::Float(static_cast<float>(n) * 0.5f),
                       OscArgument::String(std::string(static_cast<std::size_t>(n % 61), 'k'))}};
}
// "/load" and ",ifs", each padded to 8 bytes.
constexpr std::size_t kNumberOffset = 16;

// Receives on its own thread until told to stop and nothing more comes, and checks every datagram
// against the message it claims to be.
class StreamChecker {
public:
    StreamChecker(testing_support::LoopbackReceiver& receiver, std::int32_t count)
        : receiver(receiver), seen(static_cast<std::size_t>(count), false) {
        thread = std::thread([this] { Run(); });
    }
    ~StreamChecker() { Finish(); }

    void Finish() {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    long received = 0;
    long mismatched = 0; // not byte for byte the message its number names, or no number at all
    long duplicated = 0;

private:
    void Run() {
        std::vector<unsigned char> datagram(65536);
        for (;;) {
            const long length = receiver.ReceiveInto(datagram.data(), datagram.size(), 100);
            if (length < 0) {
                if (stop)
                    return;
                continue;
            }
            ++received;
            Check(datagram.data(), static_cast<std::size_t>(length));
        }
    }

    void Check(const unsigned char* bytes, std::size_t length) {
        if (length < kNumberOffset + 4) {
            ++mismatched;
            return;
        }
        const std::int32_t n = static_cast<std::int32_t>(
            (std::uint32_t{bytes[kNumberOffset]} << 24) |
            (std::uint32_t{bytes[kNumberOffset + 1]} << 16) |
            (std::uint32_t{bytes[kNumberOffset + 2]} << 8) | bytes[kNumberOffset + 3]);
        if (n < 0 || static_cast<std::size_t>(n) >= seen.size()) {
            ++mismatched;
            return;
        }
        const std::vector<unsigned char> expected = hardening::EncodeReference(StreamMessage(n));
        if (length != expected.size() || std::memcmp(bytes, expected.data(), length) != 0)
            ++mismatched;
        if (seen[static_cast<std::size_t>(n)])
            ++duplicated;
        seen[static_cast<std::size_t>(n)] = true;
    }

    testing_support::LoopbackReceiver& receiver;
    std::vector<bool> seen;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// What this asserts about loss: the sender must report every message as sent whole, and every
// datagram the receiver got must be byte-exact and unique. Received plus the datagrams the kernel
// itself counts as dropped for want of receive-buffer room must make up all that were sent, so
// nothing goes missing on the sender's side; a drop by a receiver that a busy machine starved
// is reported but is not the sender's fault and does not fail the test. With the large receive
// buffer and the draining thread none is expected.
TEST(Load, HundredThousandMessagesThroughTheChainArriveByteExact) {
    constexpr std::int32_t kMessages = 100000;
    HostGraph graph;
    testing_support::LoopbackReceiver receiver(64 << 20);

    auto& quipu = graph.CreateAs<Urk_FloatChannel>("Quipu");
    auto& slinger = graph.CreateAs<Urk_FloatChannel>("Slinger");
    auto& buffer = graph.Buffer("osc");
    auto& number = graph.Value("Index", 0.0f);
    auto& half = graph.Value("half", 0.0f);
    auto& text = graph.Text("text", "");
    quipu.LinkChild(0, &buffer);
    quipu.LinkChild(1, &graph.Text("address", "/load"));
    quipu.LinkChild(2, &number);
    quipu.LinkChild(2, &half);
    quipu.LinkChild(2, &text);
    slinger.LinkChild(0, &graph.Text("ip", "127.0.0.1"));
    slinger.LinkChild(1, &graph.Value("port", receiver.Port()));
    slinger.LinkChild(2, &graph.Value("mode", 4.0f));
    slinger.LinkChild(7, &buffer);

    long wrongSizes = 0;
    long wrongSends = 0;
    {
        StreamChecker checker(receiver, kMessages);
        for (std::int32_t n = 0; n < kMessages; ++n) {
            const OscMessage message = StreamMessage(n);
            number.SetFloat(static_cast<float>(n));
            half.SetFloat(static_cast<float>(n) * 0.5f);
            text.SetText(message.arguments[2].text.c_str());
            const float size = quipu.GetFloat();
            if (size != static_cast<float>(hardening::EncodedSize(message)))
                ++wrongSizes;
            if (slinger.GetFloat() != size)
                ++wrongSends;
        }
        checker.Finish();

        std::printf("[ load ] received %ld of %d sent (kernel dropped %u, receive buffer %d "
                    "bytes)\n",
                    checker.received, kMessages, receiver.Dropped(), receiver.ReceiveBufferBytes());
        EXPECT_EQ(wrongSizes, 0);
        EXPECT_EQ(wrongSends, 0);
        EXPECT_EQ(checker.mismatched, 0);
        EXPECT_EQ(checker.duplicated, 0);
        EXPECT_EQ(checker.received + static_cast<long>(receiver.Dropped()), kMessages);
    }
}

} // namespace
