#pragma once

#include <cstdint>
#include <cstdio>

#include "cli/SendGraph.h"

// Evaluates a graph again and again, paced, and keeps the tally for the summary line.
namespace cli {

struct LoopOptions {
    std::uint64_t count = 1; // evaluations; 0 runs until stopped
    double rate = 0.0;       // evaluations per second; 0 as fast as possible
    bool quiet = false;      // no line per successful evaluation
};

struct LoopSummary {
    std::uint64_t evaluations = 0;
    std::uint64_t sent = 0;  // evaluations whose whole datagram went out
    std::uint64_t bytes = 0; // bytes sent in all
    std::uint64_t failures = 0;
    double seconds = 0.0;
    bool interrupted = false;
};

// Runs the loop. Each evaluation's line goes to `out` (unless quiet), each failure's line, with
// the reason the modules gave on the diagnostic sink, to `err`. Allocates nothing per evaluation:
// lines are formatted into a fixed buffer. Stops early, marking the summary interrupted, when
// StopRequested().
LoopSummary RunLoop(Graph& graph, const LoopOptions& options, std::FILE* out, std::FILE* err);

// "sent N messages, B bytes, F failures, R messages/s", and " (interrupted)" when it was. The
// rate only for two evaluations or more over a measurable time.
void PrintSummary(const LoopSummary& summary, std::FILE* out);

} // namespace cli
