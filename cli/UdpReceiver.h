#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "writers/Arrival.h"

// A UDP socket bound to one local IPv4 address (127.0.0.1 unless asked otherwise), for receiving
// datagrams. The platform's part is in posix/ (or its twin): binding, the receive buffer, the
// sender and time of each datagram, and what the kernel dropped.
namespace cli {

class UdpReceiver {
public:
    // The largest datagram an IPv4 UDP socket can receive.
    static constexpr std::size_t kMaxDatagram = 65535;

    UdpReceiver() = default;
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;
    ~UdpReceiver();

    // Binds address:port (0 picks a free port), with a receive buffer as large as the system
    // grants; false with the reason in `error`. `address` is dotted IPv4.
    bool Bind(const std::string& address, std::uint16_t port, std::string& error);
    // Binds 127.0.0.1:port.
    bool Bind(std::uint16_t port, std::string& error) { return Bind("127.0.0.1", port, error); }
    // The bound port.
    std::uint16_t Port() const { return port; }
    // The receive buffer the system granted, in bytes.
    std::size_t ReceiveBuffer() const { return receiveBuffer; }
    // Whether this platform counts the datagrams it dropped for a full buffer, and how many it
    // had dropped by the last datagram received.
    bool CountsDrops() const { return countsDrops; }
    std::uint64_t Dropped() const { return dropped; }

    enum class Wait { Datagram, Timeout, Interrupted, Failed };
    // Waits for the next datagram at most timeoutMs (negative: without limit) and copies it into
    // buffer (at least kMaxDatagram bytes); `arrival` gets its size, sender and receive time and
    // points at the buffer. A signal ends the wait as Interrupted.
    Wait Receive(void* buffer, std::size_t capacity, writers::Arrival& arrival, int timeoutMs,
                 std::string& error);
    // The same, with the size alone.
    Wait Receive(void* buffer, std::size_t capacity, std::size_t& size, int timeoutMs,
                 std::string& error);

private:
    // The socket: a descriptor on POSIX, a WinSock SOCKET on Windows; -1 for none.
    std::intptr_t fd = -1;
    std::uint16_t port = 0;
    std::size_t receiveBuffer = 0;
    bool countsDrops = false;
    std::uint64_t dropped = 0;
};

} // namespace cli
