#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "SlingerTesting.h"
#include "lattice/Allocator.h"
#include "lattice/DataChannels.h"

// Every operator new of the process is counted, the module's included. Only operator new is
// replaced (not malloc), which the sanitizers allow.
namespace {
long operatorNewCalls = 0;

void* CountedAllocation(std::size_t size) {
    ++operatorNewCalls;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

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
    sender.GetFloat();
    graph.sink.Clear();

    const long before = operatorNewCalls;
    const long channelsBefore = lattice::allocator::GetCounts().allocations;
    for (int round = 0; round < 3; ++round) {
        for (float m : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
            mode.SetFloat(m);
            buffer.SetBufferData(bytes, sizeof bytes);
            EXPECT_GT(sender.GetFloat(), 0.0f) << m;
        }
    }
    EXPECT_EQ(operatorNewCalls - before, 0);
    EXPECT_EQ(lattice::allocator::GetCounts().allocations, channelsBefore);
    EXPECT_TRUE(graph.sink.Messages().empty());
}

} // namespace
} // namespace slinger_tests
