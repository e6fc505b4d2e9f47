#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace slinger_tests {

// A UDP socket bound to an ephemeral port on 127.0.0.1, for checking what a sender put on the
// wire. Kept apart from the socket library under test: it uses the system's sockets directly.
class UdpReceiver {
public:
    UdpReceiver();
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    std::uint16_t Port() const { return port; }
    // The next datagram, or nothing when none arrives within a few seconds.
    std::optional<std::vector<unsigned char>> Receive();
    // True when a datagram is waiting (checked without blocking beyond a short grace period).
    bool HasPending();

private:
    int descriptor = -1;
    std::uint16_t port = 0;
};

} // namespace slinger_tests
