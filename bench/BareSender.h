#pragma once

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace bench {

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
