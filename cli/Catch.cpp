/*
 * Runs the catch loop: builds a CatchGraph, evaluates it at a fixed pace and writes one flushed
 * line to `out` for each evaluation that reports a change. Status and error text goes to `err`, so
 * `out` carries change lines alone. The loop ends on a stop request, on reaching the count or on a
 * timeout, and each of these ways out still prints the total.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "cli/CatchGraph.h"
#include "cli/Commands.h"
#include "cli/StopSignal.h"
#include "writers/JsonLines.h"
#include "writers/Text.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// The line of one change: the message as `listen` prints it, and the value it gave.
void WriteChange(const CatchGraph& graph, CatchOptions::Format format, std::string& line) {
    writers::Arrival arrival;
    arrival.data = graph.MessageData();
    // A negative size becomes 0 here, since the cast alone would turn -1 into the largest size_t.
    arrival.size = static_cast<std::size_t>(graph.MessageSize() > 0 ? graph.MessageSize() : 0);
    line.clear();
    const float value = graph.Value();
    if (format == CatchOptions::Format::JsonLines) {
        writers::WriteJsonLines(arrival, line);
        // The listen object with the value first: {"value":V,...}.
        std::string member = "\"value\":";
        // JSON has no literal for NaN or infinity, so such a value is written as null with its
        // name beside it: negative infinity gives "value":null,"valueText":"-inf".
        if (std::isfinite(value))
            writers::AppendFloat(member, value);
        else
            member += "null,\"valueText\":\"" +
                      std::string(std::isnan(value) ? "nan"
                                  : value > 0       ? "inf"
                                                    : "-inf") +
                      "\"";
        member += ',';
        // Index 1 is just past the opening brace; the comma added above parts the new member from
        // the ones already there.
        line.insert(1, member);
        return;
    }
    writers::WriteText(arrival, {}, line);
    // The line end comes off so that the arrow and the value land on the same line, the last one
    // when the text has several.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    line += " \u2192 ";
    writers::AppendFloat(line, value);
    line += '\n';
}

// Sleeps until `when`, in short steps so that a stop request ends the sleep soon.
void SleepUntil(Clock::time_point when) {
    // The time left is measured afresh on each pass: a wait of 120 ms takes steps of about 50, 50
    // and 20 ms.
    while (!StopRequested()) {
        const Clock::time_point now = Clock::now();
        if (now >= when)
            return;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(when - now, std::chrono::milliseconds(50)));
    }
}

} // namespace

int RunCatch(const CatchOptions& options, std::FILE* out, std::FILE* err) {
    InstallStopHandler();
    std::string error;
    std::unique_ptr<CatchGraph> graph =
        CatchGraph::Build(options.pluginDir, options.settings, error);
    if (graph == nullptr) {
        std::fprintf(err, "lattice catch: %s\n", error.c_str());
        return kFailure;
    }
    const CatchSettings& settings = options.settings;
    std::fprintf(err, "catching on %s:%u, pattern %s, argument %d, %g Hz\n", settings.bind.c_str(),
                 static_cast<unsigned>(settings.port),
                 settings.pattern.empty() ? "(every address)" : settings.pattern.c_str(),
                 static_cast<int>(settings.index), options.rate);
    std::fflush(err);

    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / options.rate));
    const auto timeout =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeout));
    std::string line;
    line.reserve(1024);
    std::uint64_t changes = 0;
    Clock::time_point next = Clock::now();
    // The timeout runs from here until the first change, then from the latest one.
    Clock::time_point lastChange = next;
    int status = kSuccess;
    while (!StopRequested() && (options.count == 0 || changes < options.count)) {
        // The timeout is tested only when an evaluation gave no change, so a change found late
        // still counts and restarts the wait.
        if (graph->Evaluate()) {
            ++changes;
            lastChange = Clock::now();
            WriteChange(*graph, options.format, line);
            std::fwrite(line.data(), 1, line.size(), out);
            std::fflush(out);
        } else if (options.timeout > 0.0 && Clock::now() - lastChange >= timeout) {
            if (options.count > 0) {
                std::fprintf(err, "lattice catch: no change for %g s; %llu of %llu\n",
                             options.timeout, static_cast<unsigned long long>(changes),
                             static_cast<unsigned long long>(options.count));
                status = kFailure;
            }
            break;
        }
        next += period;
        const Clock::time_point now = Clock::now();
        // A frame that ran late starts the pace again rather than hurrying to catch up.
        if (next < now)
            next = now;
        SleepUntil(next);
    }
    std::fprintf(err, "caught %llu change%s\n", static_cast<unsigned long long>(changes),
                 changes == 1 ? "" : "s");
    std::fflush(err);
    return status;
}

} // namespace cli
