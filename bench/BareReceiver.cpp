/*
 * Wraps one non-blocking loopback socket, whose port BoundLoopbackSocket fills in, and reads one
 * datagram per call.
 */
#include "BareReceiver.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "posix/LoopbackSocket.h"

namespace bench {

BareReceiver::BareReceiver() {
    socketFd = testing_support::BoundLoopbackSocket(port);
    // The flags are read first so that O_NONBLOCK is added to them and does not replace them.
    fcntl(socketFd, F_SETFL, fcntl(socketFd, F_GETFL) | O_NONBLOCK);
}

BareReceiver::~BareReceiver() {
    close(socketFd);
}

long BareReceiver::Receive(void* buffer, std::size_t capacity) {
    const long length =
        static_cast<long>(recvfrom(socketFd, buffer, capacity, 0, nullptr, nullptr));
    // An empty datagram returns 0 and so counts as found.
    foundNothing = length < 0;
    return length;
}

std::uint16_t FreeLoopbackPort() {
    std::uint16_t port = 0;
    close(testing_support::BoundLoopbackSocket(port));
    return port;
}

} // namespace bench
