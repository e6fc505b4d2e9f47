#include "BareReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// A socket bound to an ephemeral port on 127.0.0.1, and that port.
int BoundSocket(std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("receiver socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        close(fd);
        throw std::runtime_error(std::string("receiver bind: ") + std::strerror(error));
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

BareReceiver::BareReceiver() {
    socketFd = BoundSocket(port);
    fcntl(socketFd, F_SETFL, fcntl(socketFd, F_GETFL) | O_NONBLOCK);
}

BareReceiver::~BareReceiver() {
    close(socketFd);
}

long BareReceiver::Receive(void* buffer, std::size_t capacity) {
    const long length =
        static_cast<long>(recvfrom(socketFd, buffer, capacity, 0, nullptr, nullptr));
    foundNothing = length < 0;
    return length;
}

std::uint16_t FreeLoopbackPort() {
    std::uint16_t port = 0;
    close(BoundSocket(port));
    return port;
}

} // namespace bench
