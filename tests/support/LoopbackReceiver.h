#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

// A UDP socket bound to an ephemeral port on 127.0.0.1, for receiving what a sender sends.
class LoopbackReceiver {
public:
    // Throws std::runtime_error when the socket cannot be made. A receive buffer size of 0 keeps
    // the system's default; a larger one is forced past the system's cap where the process may.
    explicit LoopbackReceiver(int receiveBufferBytes = 0);
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    std::uint16_t Port() const { return port; }
    // The receive buffer size the system granted.
    int ReceiveBufferBytes() const;

    // The next datagram, waiting at most `timeoutMs`; empty when none came.
    std::optional<std::vector<unsigned char>> Receive(int timeoutMs = 3000);
    // Whether a datagram is waiting, after at most `graceMs`; nothing is read.
    bool HasPending(int graceMs = 100);
    // The next datagram into `buffer`, waiting at most `timeoutMs`: its length, or -1 when none
    // came. A datagram longer than `capacity` gives a length above it.
    long ReceiveInto(unsigned char* buffer, std::size_t capacity, int timeoutMs);
    // Reads every datagram already queued; returns how many there were.
    int Drain();
    // How many datagrams the system dropped so far for want of room in the receive buffer, as of
    // the last datagram received with ReceiveInto. Windows does not tell: always 0 there.
    std::uint32_t Dropped() const { return dropped; }

private:
    // A descriptor on POSIX, a WinSock SOCKET on Windows.
    std::intptr_t fd = -1;
    std::uint16_t port = 0;
    std::uint32_t dropped = 0;
};

} // namespace testing_support
