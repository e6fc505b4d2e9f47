#pragma once

#include <cstdint>
#include <random>

#include "sockets/WinSock.h"

// Addresses and ports of 127.0.0.1 for the tests that call the socket library's names themselves.
namespace testing_support {

// 127.0.0.1:port, as the library's bind and sendto take it.
inline winsock::sockaddr_in LoopbackAddress(std::uint16_t port) {
    winsock::sockaddr_in address{};
    address.sin_family = winsock::AF_INET;
    address.sin_addr.s_addr = winsock::inet_addr("127.0.0.1");
    address.sin_port = winsock::htons(port);
    return address;
}

inline const winsock::sockaddr* AsAddress(const winsock::sockaddr_in& address) {
    return reinterpret_cast<const winsock::sockaddr*>(&address);
}

// Binds `s` to a free port of 127.0.0.1 and returns the port, or 0 when none was found. The library
// offers no getsockname, so ports are tried from a random start until one is free.
inline std::uint16_t BindFreeLoopbackPort(winsock::SOCKET s) {
    std::random_device device;
    auto candidate =
        static_cast<std::uint16_t>(std::uniform_int_distribution<int>(20000, 59000)(device));
    for (int tries = 0; tries < 500; ++tries, ++candidate) {
        const winsock::sockaddr_in address = LoopbackAddress(candidate);
        if (winsock::bind(s, AsAddress(address), sizeof address) == 0)
            return candidate;
    }
    return 0;
}

} // namespace testing_support
