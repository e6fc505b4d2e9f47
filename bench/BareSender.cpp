/*
 * Sends datagrams to one fixed loopback port: the constructor opens the socket and stores the
 * target address, which each Send then passes to sendto on the unconnected socket.
 */
#include "BareSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// errno is read here, so this has to be called straight after the failing system call.
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Address and port go into the structure in network byte order.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

BareSender::BareSender(std::uint16_t port) {
    socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0)
        Fail("sender socket");
    int on = 1;
    setsockopt(socketFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    target = Loopback(port);
}

BareSender::~BareSender() {
    close(socketFd);
}

long BareSender::Send(const void* data, std::size_t size) {
    return static_cast<long>(
        sendto(socketFd, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target));
}

} // namespace bench
