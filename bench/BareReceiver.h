#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// A non-blocking UDP socket of our own bound to an ephemeral port on 127.0.0.1: the bare
// recvfrom the receiving benchmarks compare against.
class BareReceiver {
public:
    // Throws std::runtime_error when the socket cannot be made.
    BareReceiver();
    ~BareReceiver();
    BareReceiver(const BareReceiver&) = delete;
    BareReceiver& operator=(const BareReceiver&) = delete;

    std::uint16_t Port() const { return port; }
    // One recvfrom into the buffer; its return (-1 when nothing waits).
    long Receive(void* buffer, std::size_t capacity);
    // Whether the last Receive found nothing waiting.
    bool LastFoundNothing() const { return foundNothing; }

private:
    int socketFd = -1;
    std::uint16_t port = 0;
    bool foundNothing = false;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();

} // namespace bench
