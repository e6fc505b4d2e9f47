#pragma once

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace bench {

// A UDP socket bound to 127.0.0.1 on a port of the system's choosing, with a receive buffer as
// large as the system allows, that the send benchmarks aim at and drain between batches.
class LoopbackReceiver {
public:
    // Throws std::runtime_error when the socket cannot be set up.
    LoopbackReceiver();
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    std::uint16_t Port() const { return port; }

    // Reads every datagram already waiting, without blocking; returns how many there were.
    long Drain();
    // Waits up to timeoutMs for one datagram and copies up to capacity of its bytes; returns its
    // length, or -1 when none came.
    long Receive(void* data, std::size_t capacity, int timeoutMs);

private:
    int socketFd = -1;
    std::uint16_t port = 0;
};

// A UDP socket of our own, set up as a sender of datagrams is (broadcast allowed), aimed at
// 127.0.0.1:port: the bare sendto the benchmarks compare against.
class BareSender {
public:
    explicit BareSender(std::uint16_t port);
    ~BareSender();
    BareSender(const BareSender&) = delete;
    BareSender& operator=(const BareSender&) = delete;

    // One sendto of the bytes; its return.
    long Send(const void* data, std::size_t size);

private:
    int socketFd = -1;
    sockaddr_in target{};
};

} // namespace bench
