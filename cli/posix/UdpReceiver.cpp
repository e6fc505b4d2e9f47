#include "cli/UdpReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {

UdpReceiver::~UdpReceiver() {
    if (fd >= 0)
        close(static_cast<int>(fd));
}

bool UdpReceiver::Bind(std::uint16_t wanted, std::string& error) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a UDP socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(wanted);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error =
            "cannot listen on 127.0.0.1:" + std::to_string(wanted) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = std::string("cannot read the bound port: ") + std::strerror(errno);
        return false;
    }
    port = ntohs(local.sin_port);
    return true;
}

UdpReceiver::Wait UdpReceiver::Receive(void* buffer, std::size_t capacity, std::size_t& size,
                                       int timeoutMs, std::string& error) {
    pollfd ready{static_cast<int>(fd), POLLIN, 0};
    int polled = poll(&ready, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (polled < 0) {
        if (errno == EINTR)
            return Wait::Interrupted;
        error = std::string("waiting for a datagram failed: ") + std::strerror(errno);
        return Wait::Failed;
    }
    if (polled == 0)
        return Wait::Timeout;
    ssize_t received = recv(static_cast<int>(fd), buffer, capacity, 0);
    if (received < 0) {
        if (errno == EINTR)
            return Wait::Interrupted;
        error = std::string("receiving a datagram failed: ") + std::strerror(errno);
        return Wait::Failed;
    }
    size = static_cast<std::size_t>(received);
    return Wait::Datagram;
}

} // namespace cli
