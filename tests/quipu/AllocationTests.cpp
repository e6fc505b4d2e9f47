#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EncoderGraph.h"

namespace {

using quipu_testing::EncoderGraph;
using ::testing::IsEmpty;
using testing_support::AllocationCount;

// A message with every kind of argument; the first evaluation lets the host channels size their
// storage, after that an evaluation must not touch the heap.
class Allocations : public ::testing::Test {
protected:
    void SetUp() override {
        encoder.SetAddress("/steady/state");
        value = &encoder.Add(encoder.graph.Value("x", 1.5f));
        encoder.Add(encoder.graph.Value("index", 3.0f));
        encoder.Add(encoder.graph.Vector("v", 1, 2, 3));
        encoder.Add(encoder.graph.Text("s", "a text argument"));
        ASSERT_GT(encoder.Evaluate(), 0.0f);
    }

    EncoderGraph encoder;
    Urk_FloatChannel* value = nullptr;
};

// Without this the zero below would prove nothing: the counter must see what the host library
// allocates on behalf of a module.
TEST_F(Allocations, CounterSeesAllocationsInsideTheHostLibrary) {
    const long before = AllocationCount();
    auto& buffer = encoder.graph.Buffer("larger");
    const char bytes[4096] = {};
    buffer.SetBufferData(bytes, sizeof bytes);
    EXPECT_GT(AllocationCount(), before);
}

TEST_F(Allocations, EvaluationsAfterTheFirstAllocateNothing) {
    for (int evaluation = 0; evaluation < 3; ++evaluation) {
        value->SetFloat(static_cast<float>(evaluation));
        const long before = AllocationCount();
        const float size = encoder.quipu.GetFloat();
        const long allocated = AllocationCount() - before;
        EXPECT_EQ(size, 60.0f);
        EXPECT_EQ(allocated, 0) << "evaluation " << evaluation;
    }
    EXPECT_THAT(encoder.graph.sink.Messages(), IsEmpty());
}

} // namespace
