#include <winsock2.h>

#include <cstring>

#include "SeamState.h"

// The seam's stand-ins for ws2_32's calls; what they record is kept in seam/Records.cpp.
namespace sockets::seam {

namespace {

// A capture or an injection stands in for the network, not for the socket: a call on a handle
// that is no open socket fails with ws2_32's own error (WSAENOTSOCK), as without the seam. False,
// with the last error set, for such a handle.
bool IsOpenSocket(SOCKET s) noexcept {
    int type;
    int typeLength = sizeof type;
    return ::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &typeLength) == 0;
}

} // namespace

int startup(WORD version, WSADATA* data) noexcept {
    if (arming.startup.armed) {
        ::WSASetLastError(arming.startup.error);
        return arming.startupCode;
    }
    return native::startup(version, data);
}

SOCKET WSAAPI socket(int af, int type, int protocol) noexcept {
    if (arming.socket.armed) {
        ::WSASetLastError(arming.socket.error);
        return INVALID_SOCKET;
    }
    return ::socket(af, type, protocol);
}

int WSAAPI sendto(SOCKET s, const char* bytes, int length, int flags, const struct sockaddr* target,
                  int targetLength) noexcept {
    if (arming.send.armed) {
        ::WSASetLastError(arming.send.error);
        return SOCKET_ERROR;
    }
    if (!arming.capturing)
        return ::sendto(s, bytes, length, flags, target, targetLength);
    if (!IsOpenSocket(s))
        return SOCKET_ERROR;
    sockaddr_in address;
    std::memcpy(&address, target, sizeof address);
    RecordCapture(address.sin_family, ntohl(address.sin_addr.s_addr), ntohs(address.sin_port),
                  bytes, static_cast<std::size_t>(length));
    return length;
}

int WSAAPI bind(SOCKET s, const struct sockaddr* local, int localLength) noexcept {
    if (arming.bind.armed) {
        ::WSASetLastError(arming.bind.error);
        return SOCKET_ERROR;
    }
    if (!arming.injecting)
        return ::bind(s, local, localLength);
    if (!IsOpenSocket(s))
        return SOCKET_ERROR;
    return 0;
}

int WSAAPI recvfrom(SOCKET s, char* bytes, int capacity, int flags, struct sockaddr* source,
                    int* sourceLength) noexcept {
    if (!arming.injecting)
        return ::recvfrom(s, bytes, capacity, flags, source, sourceLength);
    if (!IsOpenSocket(s))
        return SOCKET_ERROR;
    InjectedDatagram datagram;
    if (!NextInjected((flags & MSG_PEEK) == 0, datagram)) {
        ::WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    const std::size_t copied = datagram.length < room ? datagram.length : room;
    if (copied > 0)
        std::memcpy(bytes, datagram.bytes, copied);
    if (source != nullptr && sourceLength != nullptr &&
        *sourceLength >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in from;
        std::memset(&from, 0, sizeof from);
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(datagram.address);
        from.sin_port = htons(datagram.port);
        std::memcpy(source, &from, sizeof from);
        *sourceLength = sizeof from;
    }
    // As WinSock reports a datagram longer than the buffer: cut, and failed.
    if (copied < datagram.length) {
        ::WSASetLastError(WSAEMSGSIZE);
        return SOCKET_ERROR;
    }
    return static_cast<int>(datagram.length);
}

} // namespace sockets::seam
