/*
 * RunLoop paces the evaluations and turns each Outcome into tallies and, unless a success is kept
 * quiet, a line; PrintSummary words the totals afterwards. A failure's text comes from two places:
 * the SinkReason filled while Evaluate runs, and the values in the Outcome. The reason therefore
 * has to be cleared just before an evaluation and read before the next one. One FixedLine serves
 * the whole loop, and only WriteTo empties it, so a line once begun must be written before another
 * starts.
 */
#include "cli/SendLoop.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/Platform.h"
#include "cli/SinkReason.h"
#include "cli/StopSignal.h"

namespace cli {

namespace {

// One output line built in place; text beyond its room is dropped, never written past it.
class FixedLine {
public:
    FixedLine& operator<<(const char* text) {
        while (*text != '\0' && length < kRoom)
            buffer[length++] = *text++;
        return *this;
    }
    FixedLine& operator<<(long long number) {
        // A number that does not fit is dropped whole, because length moves only on success; a
        // text is cut at the room's end instead.
        auto [end, ec] = std::to_chars(buffer + length, buffer + kRoom, number);
        if (ec == std::errc())
            length = static_cast<std::size_t>(end - buffer);
        return *this;
    }
    void WriteTo(std::FILE* stream) {
        // length is at most 255 here, so the newline lands at the latest on index 255, the
        // buffer's last.
        buffer[length++] = '\n';
        std::fwrite(buffer, 1, length, stream);
        length = 0;
    }

private:
    static constexpr std::size_t kRoom = 255; // one more for the newline
    char buffer[kRoom + 1];
    std::size_t length = 0;
};

// Casting a float outside the range of long long is undefined, so such values give -1, and so does
// NaN, which fails both comparisons. 12.0 gives 12.
long long Whole(float value) {
    return value > -9.0e18f && value < 9.0e18f ? static_cast<long long>(value) : -1;
}

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sleeps until the monotonic time `when`; a stop signal ends the sleep early.
void SleepUntil(double when) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(when);
    until.tv_nsec = static_cast<long>((when - static_cast<double>(until.tv_sec)) * 1e9);
    // Rounding can bring the product up to a full second, which clock_nanosleep rejects as
    // invalid; the sleep would then not happen at all.
    if (until.tv_nsec >= 1000000000L)
        until.tv_nsec = 999999999L;
    // The deadline is absolute, so going back to sleep after an unrelated signal does not lengthen
    // the wait.
    while (!StopRequested() &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// The modules' own reason first, where they gave one; then what the values tell.
void DescribeFailure(FixedLine& line, const Outcome& outcome, const SinkReason& reason) {
    line << "failed: ";
    const bool told = reason.Text()[0] != '\0';
    if (told) {
        line << reason.Text();
        // Without a message there was nothing to send, so the sender's value would add nothing to
        // the reason.
        if (!outcome.encoded)
            return;
        long long sent = Whole(outcome.sent);
        if (sent < 0) {
            char text[256];
            line << " (error " << -sent << ", "
                 << platform::SocketErrorText(static_cast<int>(-sent), text, sizeof text) << ")";
        }
        return;
    }
    if (!outcome.encoded) {
        line << "the encoder made no message (value " << Whole(outcome.size) << ")";
        return;
    }
    long long sent = Whole(outcome.sent);
    if (sent < 0) {
        char text[256];
        line << "send error " << -sent << " ("
             << platform::SocketErrorText(static_cast<int>(-sent), text, sizeof text) << ")";
    } else if (sent < outcome.expected)
        line << "sent " << sent << " of " << static_cast<long long>(outcome.expected) << " bytes";
    else
        line << "the sender sent nothing (value " << sent << ", its socket start-up code)";
}

} // namespace

LoopSummary RunLoop(Graph& graph, const LoopOptions& options, std::FILE* out, std::FILE* err) {
    LoopSummary summary;
    FixedLine line;
    SinkReason reason;
    // Declared after reason, so it is destroyed first and the engine never keeps an observer that
    // is gone.
    WatchedSinks watch(reason);
    const double start = Now();
    const double period = options.rate > 0.0 ? 1.0 / options.rate : 0.0;
    for (std::uint64_t i = 0; options.count == 0 || i < options.count; ++i) {
        // Deadlines count from the start, not from the previous message, so delays do not add up:
        // at 50 per second, i = 3 is due 0.06 s after the start. A late loop skips sleeping until
        // it has caught up.
        if (period > 0.0 && i > 0)
            SleepUntil(start + period * static_cast<double>(i));
        // Tested after the sleep, so a signal that cuts the wait short does not let one more
        // message out.
        if (StopRequested()) {
            summary.interrupted = true;
            break;
        }
        reason.Clear();
        Outcome outcome = graph.Evaluate();
        ++summary.evaluations;
        // Negative values are error codes and stay out of the total. A partial send counts: 2 of 8
        // bytes adds 2 here and one failure below.
        if (outcome.encoded && outcome.sent > 0.0f)
            summary.bytes += static_cast<std::uint64_t>(Whole(outcome.sent));
        const bool succeeded = outcome.Succeeded();
        if (succeeded)
            ++summary.sent;
        else
            ++summary.failures;
        if (succeeded && options.quiet)
            continue;
        line << static_cast<long long>(i + 1) << ": ";
        if (outcome.message && outcome.encoded)
            line << "size " << Whole(outcome.size) << ", ";
        if (succeeded) {
            line << "sent " << Whole(outcome.sent);
            if (outcome.tags != nullptr)
                line << ", tags " << outcome.tags;
            line.WriteTo(out);
        } else {
            DescribeFailure(line, outcome, reason);
            line.WriteTo(err);
        }
    }
    summary.seconds = Now() - start;
    std::fflush(out);
    return summary;
}

void PrintSummary(const LoopSummary& summary, std::FILE* out) {
    // A rate of one message, or over a time too short for the clock, would be noise.
    char rate[48] = "";
    // Failed evaluations count in the rate too: 10 evaluations in 0.5 s give 20.0.
    if (summary.evaluations >= 2 && summary.seconds >= 1e-6)
        std::snprintf(rate, sizeof rate, ", %.1f messages/s",
                      static_cast<double>(summary.evaluations) / summary.seconds);
    std::fprintf(out, "sent %llu message%s, %llu bytes, %llu failure%s%s%s\n",
                 static_cast<unsigned long long>(summary.sent), summary.sent == 1 ? "" : "s",
                 static_cast<unsigned long long>(summary.bytes),
                 static_cast<unsigned long long>(summary.failures),
                 summary.failures == 1 ? "" : "s", rate,
                 summary.interrupted ? " (interrupted)" : "");
    std::fflush(out);
}

} // namespace cli
