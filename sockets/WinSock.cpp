/*
 * Stops bad arguments before the system is reached: a failed check stores its error through Fail
 * and returns, while a call that passes leaves later errors to the native layer. Addresses and
 * ports stay in network byte order on their way through, in both directions; only the four
 * conversion functions at the end change it. Nothing here clears the last error on success, so it
 * is worth reading only right after a failure.
 */
#include "sockets/WinSock.h"

#include <cstring>

#include "NativeCalls.h"

// The WinSock names whose checks and bookkeeping are the same on every platform: arguments are
// checked and addresses unpacked here, and the platform folder's NativeCalls.h makes the system
// call. Start-up, clean-up and the last error are the platform's own (its WinSock.cpp).
namespace winsock {

namespace {

namespace native = sockets::native;

// Lets a check store the error and leave in one statement. socket() drops the returned value,
// since its own failure answer is INVALID_SOCKET.
int Fail(int error) noexcept {
    native::SetLastError(error);
    return SOCKET_ERROR;
}

} // namespace

SOCKET socket(int af, int type, int protocol) noexcept {
    if (af != AF_INET) {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_DGRAM) {
        Fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    return native::OpenDatagramSocket(protocol);
}

// The level and option numbers are WinSock's and go no further than this function: they only
// choose which native function is called.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) noexcept {
    if (level != SOL_SOCKET || (optname != SO_BROADCAST && optname != SO_RCVBUF))
        return Fail(WSAENOPROTOOPT);
    if (optval == nullptr || optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int value;
    std::memcpy(&value, optval, sizeof value);
    return optname == SO_BROADCAST ? native::SetBroadcast(s, value != 0)
                                   : native::SetReceiveBufferSize(s, value);
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) noexcept {
    if (level != SOL_SOCKET || optname != SO_RCVBUF)
        return Fail(WSAENOPROTOOPT);
    if (optval == nullptr || optlen == nullptr || *optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int value;
    // On failure optval and *optlen stay as they were.
    if (native::GetReceiveBufferSize(s, &value) != 0)
        return SOCKET_ERROR;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) noexcept {
    // A negative length has to stop here: the POSIX side casts it to std::size_t, where -1 would
    // become the largest possible size.
    if (len < 0)
        return Fail(WSAEINVAL);
    // A null buffer is accepted with length 0, which sends an empty datagram.
    if (to == nullptr || tolen < static_cast<int>(sizeof(sockaddr_in)) ||
        (buf == nullptr && len > 0))
        return Fail(WSAEFAULT);
    sockaddr_in target;
    std::memcpy(&target, to, sizeof target);
    if (target.sin_family != AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    // Ends in the system's send, which sets a failure's error itself: after the system call,
    // each frame returned through is a mispredicted return.
    return native::SendDatagram(s, buf, len, flags, target.sin_addr.s_addr, target.sin_port);
}

int bind(SOCKET s, const sockaddr* name, int namelen) noexcept {
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)))
        return Fail(WSAEFAULT);
    sockaddr_in local;
    std::memcpy(&local, name, sizeof local);
    if (local.sin_family != AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    return native::Bind(s, local.sin_addr.s_addr, local.sin_port);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) noexcept {
    if (len < 0)
        return Fail(WSAEINVAL);
    if ((buf == nullptr && len > 0) ||
        (from != nullptr &&
         (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(sockaddr_in)))))
        return Fail(WSAEFAULT);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    const bool wanted = from != nullptr;
    const long length = native::ReceiveDatagram(s, buf, len, flags, wanted ? &address : nullptr,
                                                wanted ? &port : nullptr);
    // Only a negative length is a failure; 0 is an empty datagram. On this path from and *fromlen
    // are untouched.
    if (length < 0)
        return SOCKET_ERROR;
    // Filled in before the length check, so the sender is known even for a cut datagram. With len
    // 100 and a datagram of 150 bytes, buf gets 100 bytes, from gets the sender, and the result is
    // SOCKET_ERROR with WSAEMSGSIZE.
    if (from != nullptr) {
        sockaddr_in source;
        std::memset(&source, 0, sizeof source);
        source.sin_family = AF_INET;
        source.sin_port = port;
        source.sin_addr.s_addr = address;
        std::memcpy(from, &source, sizeof source);
        *fromlen = sizeof source;
    }
    // WinSock hands over the first `len` bytes of a longer datagram and reports it as cut.
    if (length > len)
        return Fail(WSAEMSGSIZE);
    return static_cast<int>(length);
}

int ioctlsocket(SOCKET s, long cmd, std::uint32_t* argp) noexcept {
    if (cmd != FIONBIO)
        return Fail(WSAEINVAL);
    if (argp == nullptr)
        return Fail(WSAEFAULT);
    return native::SetNonBlocking(s, *argp != 0);
}

int closesocket(SOCKET s) noexcept {
    return native::Close(s);
}

std::uint32_t inet_addr(const char* cp) noexcept {
    // Null answers like a malformed text, but the last error stays as it was.
    if (cp == nullptr)
        return INADDR_NONE;
    return native::ParseIPv4(cp);
}

// The argument's width picks the overload, here the 16-bit one. On a little-endian machine 5000
// (0x1388) becomes 0x8813.
std::uint16_t htons(std::uint16_t hostshort) noexcept {
    return native::HostToNetwork(hostshort);
}

std::uint16_t ntohs(std::uint16_t netshort) noexcept {
    return native::NetworkToHost(netshort);
}

std::uint32_t htonl(std::uint32_t hostlong) noexcept {
    return native::HostToNetwork(hostlong);
}

std::uint32_t ntohl(std::uint32_t netlong) noexcept {
    return native::NetworkToHost(netlong);
}

} // namespace winsock
