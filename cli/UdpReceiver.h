#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A UDP socket bound to 127.0.0.1 only, for receiving datagrams on this machine.
namespace cli {

class UdpReceiver {
public:
    // The largest datagram an IPv4 UDP socket can receive.
    static constexpr std::size_t kMaxDatagram = 65535;

    UdpReceiver() = default;
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;
    ~UdpReceiver();

    // Binds 127.0.0.1:port (0 picks a free port); false with the reason in `error`.
    bool Bind(std::uint16_t port, std::string& error);
    // The bound port.
    std::uint16_t Port() const { return port; }

    enum class Wait { Datagram, Timeout, Interrupted, Failed };
    // Waits for the next datagram at most timeoutMs (negative: without limit) and copies it into
    // buffer (at least kMaxDatagram bytes), setting size. A signal ends the wait as Interrupted.
    Wait Receive(void* buffer, std::size_t capacity, std::size_t& size, int timeoutMs,
                 std::string& error);

private:
    // The socket: a descriptor on POSIX, a WinSock SOCKET on Windows; -1 for none.
    std::intptr_t fd = -1;
    std::uint16_t port = 0;
};

} // namespace cli
