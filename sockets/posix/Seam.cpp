#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "SeamState.h"

// The seam's stand-ins for the POSIX system calls; what they record is kept in seam/Records.cpp.
namespace sockets::seam {

namespace {

// A capture or an injection stands in for the network, not for the socket: a call on a
// descriptor that is no open socket fails with the system's own error (EBADF, or ENOTSOCK), as
// without the seam. False, with errno set, for such a descriptor.
bool IsOpenSocket(int descriptor) noexcept {
    int type;
    socklen_t typeLength = sizeof type;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0;
}

} // namespace

int startup() noexcept {
    if (arming.startup.armed) {
        errno = arming.startup.error;
        return arming.startupCode;
    }
    return native::startup();
}

int socket(int domain, int type, int protocol) noexcept {
    if (arming.socket.armed) {
        errno = arming.socket.error;
        return -1;
    }
    return ::socket(domain, type, protocol);
}

ssize_t sendto(int descriptor, const void* bytes, size_t length, int flags,
               const struct sockaddr* target, socklen_t targetLength) noexcept {
    if (arming.send.armed) {
        errno = arming.send.error;
        return -1;
    }
    if (!arming.capturing)
        return ::sendto(descriptor, bytes, length, flags, target, targetLength);
    if (!IsOpenSocket(descriptor))
        return -1;
    sockaddr_in address;
    std::memcpy(&address, target, sizeof address);
    RecordCapture(address.sin_family, ntohl(address.sin_addr.s_addr), ntohs(address.sin_port),
                  bytes, length);
    return static_cast<ssize_t>(length);
}

int bind(int descriptor, const struct sockaddr* local, socklen_t localLength) noexcept {
    if (arming.bind.armed) {
        errno = arming.bind.error;
        return -1;
    }
    if (!arming.injecting)
        return ::bind(descriptor, local, localLength);
    if (!IsOpenSocket(descriptor))
        return -1;
    return 0;
}

ssize_t recvfrom(int descriptor, void* bytes, size_t capacity, int flags, struct sockaddr* source,
                 socklen_t* sourceLength) noexcept {
    if (!arming.injecting)
        return ::recvfrom(descriptor, bytes, capacity, flags, source, sourceLength);
    if (!IsOpenSocket(descriptor))
        return -1;
    InjectedDatagram datagram;
    if (!NextInjected((flags & MSG_PEEK) == 0, datagram)) {
        errno = EWOULDBLOCK;
        return -1;
    }
    const std::size_t copied = datagram.length < capacity ? datagram.length : capacity;
    if (copied > 0)
        std::memcpy(bytes, datagram.bytes, copied);
    if (source != nullptr && sourceLength != nullptr && *sourceLength >= sizeof(sockaddr_in)) {
        sockaddr_in from;
        std::memset(&from, 0, sizeof from);
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(datagram.address);
        from.sin_port = htons(datagram.port);
        std::memcpy(source, &from, sizeof from);
        *sourceLength = sizeof from;
    }
    return static_cast<ssize_t>((flags & MSG_TRUNC) != 0 ? datagram.length : copied);
}

} // namespace sockets::seam
