// The send loop in process, with the real modules: after the graph is built, evaluating it and
// printing each evaluation's line allocate nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "AllocationCounter.h"
#include "cli/ArgumentForms.h"
#include "cli/SendGraph.h"
#include "cli/SendLoop.h"
#include "cli/UdpReceiver.h"

namespace {

// Gives each test a bound UDP port to send to and a stream that discards the printed lines.
// Nothing reads the socket; the tests check what the loop reports as sent, not what arrived.
class LoopAllocation : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(receiver.Bind(0, error)) << error;
        target.port = receiver.Port();
        sink = std::fopen("/dev/null", "w");
        ASSERT_NE(sink, nullptr);
    }
    // GoogleTest calls this even when an assertion in SetUp failed, so the stream may still be
    // null.
    void TearDown() override {
        if (sink != nullptr)
            std::fclose(sink);
    }

    // Allocations made by a run of `count` evaluations after a warm-up run, and the summary.
    long AllocationsOfRun(cli::Graph& graph, std::uint64_t count, cli::LoopSummary& summary) {
        // Three evaluations before the count is read, so that whatever is allocated once on first
        // use stays out of the measurement.
        cli::RunLoop(graph, {3, 0.0, false}, sink, sink);
        const long before = testing_support::AllocationCount();
        // The summary replaces any earlier one and covers the measured run alone: 200 messages,
        // not 203.
        summary = cli::RunLoop(graph, {count, 0.0, false}, sink, sink);
        return testing_support::AllocationCount() - before;
    }

    cli::UdpReceiver receiver;
    cli::Target target;
    std::FILE* sink = nullptr;
};

TEST_F(LoopAllocation, OscGraphEvaluatesWithoutAllocating) {
    std::vector<cli::OscArgument> arguments;
    std::string error;
    // One word of each form. The long text would need the heap if an evaluation copied it into a
    // std::string.
    for (const char* word :
         {"1.5", "i:-7", "s:a text longer than any small-string buffer", "v:1,2,3"})
        arguments.push_back(*cli::ParseOscArgument(word, error));
    auto graph = cli::OscGraph::Build(LATTICE_PLUGIN_DIR, "/alloc", arguments, target, error);
    ASSERT_NE(graph, nullptr) << error;
    cli::LoopSummary summary;
    EXPECT_EQ(AllocationsOfRun(*graph, 200, summary), 0);
    EXPECT_EQ(summary.sent, 200u);
    EXPECT_EQ(summary.failures, 0u);
}

TEST_F(LoopAllocation, RawGraphEvaluatesWithoutAllocating) {
    cli::RawPayload payload;
    payload.mode = 4;
    payload.bytes.assign(100, 0xab);
    std::string error;
    auto graph = cli::RawGraph::Build(LATTICE_PLUGIN_DIR, payload, target, error);
    ASSERT_NE(graph, nullptr) << error;
    cli::LoopSummary summary;
    EXPECT_EQ(AllocationsOfRun(*graph, 200, summary), 0);
    // 200 messages of 100 bytes, so 20000; this shows that the measured run really sent the
    // payload.
    EXPECT_EQ(summary.bytes, 200u * 100u);
}

} // namespace
