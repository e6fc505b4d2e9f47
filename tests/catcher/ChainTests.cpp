#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CatcherTesting.h"
#include "LoopbackReceiver.h"

// The three modules in one host graph: Quipu encodes into a Buffer channel, Slinger sends it
// (mode 4) over loopback, Catcher receives it. Every kind of argument the encoder writes comes out
// as it went in.
namespace catcher_tests {
namespace {

class RoundTripTest : public CatcherTest {
protected:
    RoundTripTest()
        : encoder(graph.CreateAs<Urk_FloatChannel>("Quipu")), buffer(graph.Buffer("sent")),
          sent(graph.CreateAs<Urk_FloatChannel>("Slinger")) {
        encoder.LinkChild(0, &buffer);
        encoder.LinkChild(1, &graph.Text("address", "/synth/voice/1"));
        sent.LinkChild(0, &graph.Text("remote", "127.0.0.1"));
        sent.LinkChild(1, &graph.Value("remote port", port));
        sent.LinkChild(2, &graph.Value("mode", 4.0f));
        sent.LinkChild(7, &buffer);
    }

    Urk_FloatChannel& encoder;
    Urk_BufferChannel& buffer;
    Urk_FloatChannel& sent;
};

TEST_F(RoundTripTest, EveryArgumentTheEncoderWritesComesOutAsItWentIn) {
    // Names beginning with "i" make int32 arguments; a vector is three floats.
    encoder.LinkChild(2, &graph.Value("frequency", 440.25f));
    encoder.LinkChild(2, &graph.Value("index", -16777216.0f));
    encoder.LinkChild(2, &graph.Text("wave", "saw"));
    encoder.LinkChild(2, &graph.Vector("position", 0.5f, -1.0f, 3.0e38f));
    encoder.LinkChild(2, &graph.Value("tiny", 1.0e-45f));
    const float expected[] = {440.25f, -16777216.0f, 0, 0.5f, -1.0f, 3.0e38f, 1.0e-45f};
    ASSERT_TRUE(Listen());

    for (int index = 0; index < 7; ++index) {
        argumentIndex.SetFloat(static_cast<float>(index));
        ASSERT_GT(encoder.GetFloat(), 0.0f);
        ASSERT_EQ(sent.GetFloat(), static_cast<float>(buffer.GetBufferSize()));
        ASSERT_TRUE(EvaluateUntilMatch()) << index;
        const auto* bytes = static_cast<const unsigned char*>(buffer.GetBufferData());
        EXPECT_EQ(LastMessage(), Bytes(bytes, bytes + buffer.GetBufferSize()));
        EXPECT_EQ(LastAddress(), "/synth/voice/1");
        EXPECT_EQ(LastTypeTags(), ",fisffff");
        if (index != 2) {
            EXPECT_EQ(catcher.GetStoredFloat(), expected[index]) << index;
        }
    }
}

TEST_F(RoundTripTest, APatternLetsThroughOnlyWhatMatches) {
    encoder.LinkChild(2, &graph.Value("level", 0.75f));
    auto& addressText = graph.Text("address 2", "/synth/voice/1");
    encoder.LinkChild(1, &addressText);
    pattern.SetText("/synth/voice/{1,3}");
    ASSERT_TRUE(Listen());
    struct Case {
        const char* address;
        bool passes;
    };
    const Case cases[] = {
        {"/synth/voice/1", true},    {"/synth/voice/2", false}, {"/synth/voice/3", true},
        {"/synth/voice/3/x", false}, {"/synth/voice", false},
    };
    for (const Case& c : cases) {
        addressText.SetText(c.address);
        ASSERT_GT(encoder.GetFloat(), 0.0f);
        ASSERT_GT(sent.GetFloat(), 0.0f);
        EXPECT_EQ(c.passes ? EvaluateUntilMatch() : !NoMatchComes(), c.passes) << c.address;
        if (c.passes) {
            EXPECT_EQ(LastAddress(), c.address);
        }
    }
}

// The other direction: what a Catcher received goes on through its message output, linked as a
// Slinger's buffer (mode 4), byte for byte: the three modules make an OSC relay.
TEST_F(RoundTripTest, CatchersMessageOutputRelaysThroughASlinger) {
    testing_support::LoopbackReceiver onward;
    auto& relay = graph.CreateAs<Urk_FloatChannel>("Slinger");
    relay.LinkChild(0, &graph.Text("onward address", "127.0.0.1"));
    relay.LinkChild(1, &graph.Value("onward port", onward.Port()));
    relay.LinkChild(2, &graph.Value("onward mode", 4.0f));
    relay.LinkChild(7, &message);
    encoder.LinkChild(2, &graph.Value("level", 0.125f));
    encoder.LinkChild(2, &graph.Text("name", "relayed"));
    ASSERT_TRUE(Listen());

    ASSERT_GT(encoder.GetFloat(), 0.0f);
    ASSERT_GT(sent.GetFloat(), 0.0f);
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(relay.GetFloat(), static_cast<float>(buffer.GetBufferSize()));
    const auto* bytes = static_cast<const unsigned char*>(buffer.GetBufferData());
    EXPECT_EQ(onward.Receive().value_or(Bytes{}), Bytes(bytes, bytes + buffer.GetBufferSize()));
}

} // namespace
} // namespace catcher_tests
