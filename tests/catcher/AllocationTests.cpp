#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AllocationCounter.h"
#include "CatcherTesting.h"
#include "lattice/Allocator.h"

namespace catcher_tests {
namespace {

// After the first evaluation, none allocates: not with nothing waiting, not with matches that
// write every output, not with malformed datagrams or notices.
TEST_F(CatcherTest, EvaluationsAfterTheFirstAllocateNothing) {
    pattern.SetText("/level/*");
    ASSERT_TRUE(Listen());
    const Bytes match = Message("/level/a", 0.5f);
    const Bytes other = Message("/other/a", 0.5f);
    const Bytes malformed = {'/', 'x', 0};
    // One round first, so that the output channels have grown to the message's size.
    sender.Send(port, match);
    ASSERT_TRUE(EvaluateUntilMatch());
    // The recorder copies every message's text, allocating; the engine alone does not.
    graph.engine.SetObserver(nullptr);

    const long before = testing_support::AllocationCount();
    const long channelsBefore = lattice::allocator::GetCounts().allocations;
    for (int round = 0; round < 20; ++round) {
        Evaluate();
        sender.Send(port, match);
        sender.Send(port, other);
        sender.Send(port, malformed);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Evaluate();
    }
    const long allocations = testing_support::AllocationCount() - before;
    graph.engine.SetObserver(&graph.sink);
    EXPECT_EQ(lattice::allocator::GetCounts().allocations, channelsBefore);
    // The test's sends and sleeps allocate nothing either, so the whole loop must not.
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(catcher.GetStoredFloat(), 0.5f);
}

} // namespace
} // namespace catcher_tests
