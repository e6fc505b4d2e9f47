/*
 * Receives UDP datagrams on a loopback port of its own, with bounded waits so that a missing
 * datagram cannot hang a test. The constructor binds the socket and records its port; Receive and
 * HasPending both wait through WaitReadable.
 */
#include "UdpReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace slinger_tests {

namespace {
// A timeout and a poll error both come out as false.
bool WaitReadable(int descriptor, int milliseconds) {
    pollfd entry{descriptor, POLLIN, 0};
    return ::poll(&entry, 1, milliseconds) == 1 && (entry.revents & POLLIN) != 0;
}
} // namespace

UdpReceiver::UdpReceiver() {
    descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
        throw std::runtime_error("receiver: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // A throwing constructor never reaches the destructor, so the failure branch closes the
    // descriptor itself.
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        throw std::runtime_error("receiver: cannot bind to 127.0.0.1");
    }
    port = ntohs(address.sin_port);
}

UdpReceiver::~UdpReceiver() {
    ::close(descriptor);
}

std::optional<std::vector<unsigned char>> UdpReceiver::Receive() {
    if (!WaitReadable(descriptor, 3000))
        return std::nullopt;
    // Larger than any UDP payload, so nothing is cut off. An empty datagram gives an empty vector,
    // not nullopt.
    std::vector<unsigned char> bytes(65536);
    const ssize_t received = ::recv(descriptor, bytes.data(), bytes.size(), 0);
    if (received < 0)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(received));
    return bytes;
}

bool UdpReceiver::HasPending() {
    // Only polls, so a waiting datagram stays queued for Receive.
    return WaitReadable(descriptor, 100);
}

} // namespace slinger_tests
