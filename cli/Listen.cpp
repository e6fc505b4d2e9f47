#include <climits>
#include <cmath>

#include "cli/Commands.h"
#include "cli/OscFormat.h"
#include "cli/StopSignal.h"
#include "cli/UdpReceiver.h"

namespace cli {

namespace {

int TimeoutMs(double seconds) {
    if (seconds <= 0.0)
        return -1;
    double ms = std::ceil(seconds * 1000.0);
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

} // namespace

int RunListen(const ListenOptions& options, std::FILE* out, std::FILE* err) {
    InstallStopHandler();
    UdpReceiver receiver;
    std::string error;
    if (!receiver.Bind(options.port, error)) {
        std::fprintf(err, "lattice listen: %s\n", error.c_str());
        return kFailure;
    }
    std::fprintf(err, "listening on 127.0.0.1:%u\n", static_cast<unsigned>(receiver.Port()));
    std::fflush(err);

    // oscpack reads the datagram in place; keep it aligned for its 4-byte fields.
    alignas(8) static unsigned char datagram[UdpReceiver::kMaxDatagram];
    std::string line;
    line.reserve(256);
    std::uint64_t received = 0;
    const int timeoutMs = TimeoutMs(options.timeout);
    while (options.count == 0 || received < options.count) {
        std::size_t size = 0;
        switch (receiver.Receive(datagram, sizeof datagram, size, timeoutMs, error)) {
        case UdpReceiver::Wait::Datagram:
            ++received;
            FormatDatagram(datagram, size, line);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
            std::fflush(out);
            break;
        case UdpReceiver::Wait::Timeout:
            if (options.count > 0) {
                std::fprintf(err, "lattice listen: no datagram for %g s; received %llu of %llu\n",
                             options.timeout, static_cast<unsigned long long>(received),
                             static_cast<unsigned long long>(options.count));
                return kFailure;
            }
            return kSuccess;
        case UdpReceiver::Wait::Interrupted:
            if (StopRequested())
                return kSuccess;
            break;
        case UdpReceiver::Wait::Failed:
            std::fprintf(err, "lattice listen: %s\n", error.c_str());
            return kFailure;
        }
    }
    return kSuccess;
}

} // namespace cli
