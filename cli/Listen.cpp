/*
 * Binds a UDP socket and prints each datagram until the wanted count is reached, the wait times
 * out, a stop is requested or receiving fails. Datagram lines go to `out`, while notices and the
 * closing summary go to `err`, so the output can be piped on its own. One buffer and one string
 * serve all datagrams in turn.
 */
#include <climits>
#include <cmath>

#include "cli/Commands.h"
#include "cli/StopSignal.h"
#include "cli/UdpReceiver.h"
#include "writers/JsonLines.h"
#include "writers/Text.h"

namespace cli {

namespace {

// Rounds up so that a tiny timeout does not become 0 ms: 0.0004 s gives 1. Zero or less gives -1.
// Large values are capped, since casting a double beyond int's range is undefined: 3000000 s would
// be 3000000000 ms and gives INT_MAX.
int TimeoutMs(double seconds) {
    if (seconds <= 0.0)
        return -1;
    double ms = std::ceil(seconds * 1000.0);
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// What the run received, and what the kernel dropped where it tells.
void PrintSummary(const UdpReceiver& receiver, std::uint64_t received, std::FILE* err) {
    std::fprintf(err, "received %llu datagram%s", static_cast<unsigned long long>(received),
                 received == 1 ? "" : "s");
    if (receiver.CountsDrops())
        std::fprintf(err, ", %llu dropped by the kernel for a full receive buffer\n",
                     static_cast<unsigned long long>(receiver.Dropped()));
    else
        std::fprintf(err, " (this system does not count dropped datagrams)\n");
    std::fflush(err);
}

} // namespace

int RunListen(const ListenOptions& options, std::FILE* out, std::FILE* err) {
    InstallStopHandler();
    UdpReceiver receiver;
    std::string error;
    if (!receiver.Bind(options.bind, options.port, error)) {
        std::fprintf(err, "lattice listen: %s\n", error.c_str());
        return kFailure;
    }
    std::fprintf(err, "listening on %s:%u (receive buffer %zu bytes)\n", options.bind.c_str(),
                 static_cast<unsigned>(receiver.Port()), receiver.ReceiveBuffer());
    std::fflush(err);

    // Static storage keeps the large buffer off the stack. Each Receive reuses it, so a datagram
    // must be formatted before the next call, and two runs at once would share it.
    alignas(8) static unsigned char datagram[UdpReceiver::kMaxDatagram];
    std::string lines;
    lines.reserve(1024);
    std::uint64_t received = 0;
    const int timeoutMs = TimeoutMs(options.timeout);
    // A count of 0 means no limit.
    while (options.count == 0 || received < options.count) {
        writers::Arrival arrival;
        switch (receiver.Receive(datagram, sizeof datagram, arrival, timeoutMs, error)) {
        case UdpReceiver::Wait::Datagram:
            ++received;
            lines.clear();
            if (options.format == ListenOptions::Format::JsonLines)
                writers::WriteJsonLines(arrival, lines);
            else
                writers::WriteText(arrival, options.text, lines);
            std::fwrite(lines.data(), 1, lines.size(), out);
            // Flushed per datagram so that a program reading through a pipe sees each one as it
            // arrives.
            std::fflush(out);
            break;
        case UdpReceiver::Wait::Timeout:
            // With a count, the loop condition means that too few datagrams have arrived, so a
            // timeout is a failure; without one it is a normal end.
            if (options.count > 0) {
                std::fprintf(err, "lattice listen: no datagram for %g s; received %llu of %llu\n",
                             options.timeout, static_cast<unsigned long long>(received),
                             static_cast<unsigned long long>(options.count));
                PrintSummary(receiver, received, err);
                return kFailure;
            }
            PrintSummary(receiver, received, err);
            return kSuccess;
        case UdpReceiver::Wait::Interrupted:
            if (StopRequested()) {
                PrintSummary(receiver, received, err);
                return kSuccess;
            }
            // An interruption without a stop request only leaves the switch; the next wait starts
            // again with the full timeout.
            break;
        case UdpReceiver::Wait::Failed:
            std::fprintf(err, "lattice listen: %s\n", error.c_str());
            return kFailure;
        }
    }
    PrintSummary(receiver, received, err);
    return kSuccess;
}

} // namespace cli
