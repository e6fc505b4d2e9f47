/*
 * Runs the two send commands. Each builds its own kind of graph, reports a failed build under its
 * command's name, and otherwise hands the graph to RunGraph, which gives both the same loop,
 * summary and exit code. The graph stays owned by the command and is only borrowed by the loop.
 */
#include "cli/Commands.h"
#include "cli/StopSignal.h"

namespace cli {

namespace {

int RunGraph(Graph& graph, const LoopOptions& loop) {
    InstallStopHandler();
    LoopSummary summary = RunLoop(graph, loop, stdout, stderr);
    PrintSummary(summary, stdout);
    // A single failure in the whole run is enough for kFailure.
    return summary.failures == 0 ? kSuccess : kFailure;
}

} // namespace

int RunSend(const SendOptions& options) {
    std::string error;
    std::unique_ptr<OscGraph> graph = OscGraph::Build(options.pluginDir, options.address,
                                                      options.arguments, options.target, error);
    if (graph == nullptr) {
        std::fprintf(stderr, "lattice send: %s\n", error.c_str());
        return kFailure;
    }
    return RunGraph(*graph, options.loop);
}

int RunSendRaw(const SendRawOptions& options) {
    std::string error;
    std::unique_ptr<RawGraph> graph =
        RawGraph::Build(options.pluginDir, options.payload, options.target, error);
    if (graph == nullptr) {
        std::fprintf(stderr, "lattice send-raw: %s\n", error.c_str());
        return kFailure;
    }
    return RunGraph(*graph, options.loop);
}

} // namespace cli
