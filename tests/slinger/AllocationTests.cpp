/*
 * Drives a fully linked sender through modes 0 to 4 three times and checks that, once the first
 * evaluation has set it up, neither the test's allocation count nor the channel allocator's moves.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "SlingerTesting.h"
#include "lattice/Allocator.h"
#include "lattice/DataChannels.h"

namespace slinger_tests {
namespace {

TEST_F(SenderTest, EvaluationsAfterTheFirstAllocateNothing) {
    Urk_FloatChannel& sender = TargetedSender();
    auto& mode = graph.Value("mode", 0.0f);
    auto& buffer = graph.Buffer("buffer");
    const unsigned char bytes[32] = {1, 2, 3};
    buffer.SetBufferData(bytes, sizeof bytes);
    sender.LinkChild(2, &mode);
    sender.LinkChild(3, &graph.Text("text", "a text of some length, longer than small strings"));
    sender.LinkChild(4, &graph.Value("value", 1.5f));
    sender.LinkChild(5, &graph.Vector("vector", 1, 2, 3));
    sender.LinkChild(6, &graph.Matrix("matrix"));
    sender.LinkChild(7, &buffer);
    // Set-up and its messages happen here, ahead of both counts, so they do not show up in the
    // differences below.
    sender.GetFloat();
    graph.sink.Clear();

    const long before = testing_support::AllocationCount();
    const long channelsBefore = lattice::allocator::GetCounts().allocations;
    for (int round = 0; round < 3; ++round) {
        for (float m : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
            mode.SetFloat(m);
            buffer.SetBufferData(bytes, sizeof bytes);
            // The source of each mode has content, so a value above 0 tells a real payload from an
            // empty datagram.
            EXPECT_GT(sender.GetFloat(), 0.0f) << m;
        }
    }
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
    EXPECT_EQ(lattice::allocator::GetCounts().allocations, channelsBefore);
    EXPECT_TRUE(graph.sink.Messages().empty());
}

} // namespace
} // namespace slinger_tests
