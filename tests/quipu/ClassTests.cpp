#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "EncoderGraph.h"
#include "HostGraph.h"
#include "SinkRecorder.h"
#include "quipu/Quipu.h"

namespace {

using quipu_testing::EncoderGraph;
using ::testing::ElementsAre;
using testing_support::Message;
using testing_support::Notice;

// Records each message together with the number of slots the channel under construction has
// declared by then.
class ConstructionObserver : public lattice::SinkObserver {
public:
    explicit ConstructionObserver(const Orb_Channel* watched) : watched(watched) {}
    void OnMessage(const lattice::SinkMessage& message) override {
        recorder.OnMessage(message);
        slotsDeclared.push_back(watched->GetSlotCount());
    }

    const Orb_Channel* watched;
    testing_support::SinkRecorder recorder;
    std::vector<int> slotsDeclared;
};

// The channel is built in memory known beforehand, so the observer can look at it while its
// constructor runs.
TEST(QuipuClass, BannerIsShownBeforeTheFirstSlotIsDeclared) {
    testing_support::HostGraph graph;
    void* memory = DllInterface::operator new(sizeof(Quipu));
    ASSERT_NE(memory, nullptr);
    ConstructionObserver observer(static_cast<Orb_Channel*>(static_cast<Quipu*>(memory)));
    graph.engine.SetObserver(&observer);
    Quipu& quipu = graph.Adopt(new (memory) Quipu());
    graph.engine.SetObserver(&graph.sink);

    const std::vector<Message>& messages = observer.recorder.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], Notice(" "));
    EXPECT_EQ(messages[1], Notice("Plug-in ", "Quipu"));
    EXPECT_EQ(messages[2].sink, lattice::Sink::Notice);
    EXPECT_THAT(observer.slotsDeclared, ElementsAre(0, 0, 0));
    EXPECT_EQ(quipu.GetSlotCount(), 4);
}
using quipu_testing::ThrowingValue;

// An encoder whose four child pointers are all set and distinct. A whole evaluation ends with
// the argument pointer on the look-up after the last argument (null), so the second one stops
// at an argument that throws, after the first has set the type-tag pointer.
struct EvaluatedEncoder {
    EvaluatedEncoder() {
        address = &encoder.SetAddress("/a");
        encoder.Add(encoder.graph.Value("x", 1.5f));
        encoder.Evaluate();
        argument = &encoder.Add(encoder.graph.Adopt(new ThrowingValue()));
        encoder.Evaluate();
    }
    Quipu& quipu() { return dynamic_cast<Quipu&>(encoder.quipu); }

    EncoderGraph encoder;
    Orb_Channel* address;
    Orb_Channel* argument;
};

void ExpectChildren(const Quipu& quipu, EvaluatedEncoder& source) {
    EXPECT_EQ(quipu.BufferChild(), &source.encoder.buffer);
    EXPECT_EQ(quipu.AddressChild(), source.address);
    EXPECT_EQ(quipu.ArgumentChild(), source.argument);
    EXPECT_EQ(quipu.TypeTagChild(), &source.encoder.typeTags);
}

TEST(QuipuClass, CopyTakesOverTheFourChildPointersAndTheHostsState) {
    EvaluatedEncoder source;
    ExpectChildren(source.quipu(), source);
    EXPECT_NE(source.argument, nullptr);

    Quipu copy(source.quipu());
    ExpectChildren(copy, source);
    EXPECT_STREQ(copy.GetChannelName(), "Quipu");
    EXPECT_EQ(copy.GetStoredFloat(), -1.0f);
    EXPECT_EQ(copy.GetSlotCount(), 4);
    EXPECT_EQ(copy.GetChild(1), source.address);
}

TEST(QuipuClass, AssignmentTakesOverTheFourChildPointersAndTheHostsState) {
    EvaluatedEncoder source;
    EncoderGraph other;
    other.SetAddress("/other/address");
    other.Evaluate();
    Quipu& target = dynamic_cast<Quipu&>(other.quipu);
    ASSERT_NE(target.AddressChild(), source.address);

    target = source.quipu();
    ExpectChildren(target, source);
    EXPECT_EQ(target.GetStoredFloat(), -1.0f);
    EXPECT_EQ(target.GetChild(3), source.argument);
}

} // namespace
