#include "sockets/WinSock.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "SystemCalls.h"

namespace winsock {

namespace {

using sockets::posix::lastError;

int Fail(int error) noexcept {
    lastError = error;
    return SOCKET_ERROR;
}

int FailWithErrno() noexcept {
    return Fail(errno);
}

// The descriptor behind a handle; -1 (which every system call refuses with EBADF) for
// INVALID_SOCKET or any handle no descriptor can have.
int Descriptor(SOCKET s) noexcept {
    return s <= static_cast<SOCKET>(INT_MAX) ? static_cast<int>(s) : -1;
}

void CopyText(char* field, std::size_t size, const char* text) noexcept {
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) noexcept {
    if (data == nullptr)
        return EFAULT;
    const int result = sockets::posix::StartUp();
    if (result != 0) {
        lastError = errno;
        return result;
    }
    std::memset(data, 0, sizeof *data);
    const WORD offered = MAKEWORD(2, 2);
    data->wVersion = versionRequested < offered ? versionRequested : offered;
    data->wHighVersion = offered;
    CopyText(data->szDescription, sizeof data->szDescription, "POSIX sockets");
    CopyText(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    return 0;
}

int WSACleanup() noexcept {
    sockets::posix::CleanUp();
    return 0;
}

int WSAGetLastError() noexcept {
    return lastError;
}

SOCKET socket(int af, int type, int protocol) noexcept {
    if (af != AF_INET) {
        Fail(EAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_DGRAM) {
        Fail(ESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    const int descriptor = sockets::posix::OpenDatagramSocket(protocol);
    if (descriptor < 0) {
        FailWithErrno();
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(descriptor);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) noexcept {
    if (level != SOL_SOCKET || (optname != SO_BROADCAST && optname != SO_RCVBUF))
        return Fail(ENOPROTOOPT);
    if (optval == nullptr || optlen < static_cast<int>(sizeof(int)))
        return Fail(EFAULT);
    int value;
    std::memcpy(&value, optval, sizeof value);
    const int result = optname == SO_BROADCAST
                           ? sockets::posix::SetBroadcast(Descriptor(s), value != 0)
                           : sockets::posix::SetReceiveBufferSize(Descriptor(s), value);
    if (result != 0)
        return FailWithErrno();
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) noexcept {
    if (level != SOL_SOCKET || optname != SO_RCVBUF)
        return Fail(ENOPROTOOPT);
    if (optval == nullptr || optlen == nullptr || *optlen < static_cast<int>(sizeof(int)))
        return Fail(EFAULT);
    int value;
    if (sockets::posix::GetReceiveBufferSize(Descriptor(s), &value) != 0)
        return FailWithErrno();
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) noexcept {
    if (len < 0)
        return Fail(EINVAL);
    if (to == nullptr || tolen < static_cast<int>(sizeof(sockaddr_in)) ||
        (buf == nullptr && len > 0))
        return Fail(EFAULT);
    sockaddr_in target;
    std::memcpy(&target, to, sizeof target);
    if (target.sin_family != AF_INET)
        return Fail(EAFNOSUPPORT);
    // Ends in the platform's send, which notes a failure's error itself: after the system call,
    // each frame returned through is a mispredicted return.
    return sockets::posix::SendDatagram(Descriptor(s), buf, static_cast<std::size_t>(len), flags,
                                        target.sin_addr.s_addr, target.sin_port);
}

int bind(SOCKET s, const sockaddr* name, int namelen) noexcept {
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)))
        return Fail(EFAULT);
    sockaddr_in local;
    std::memcpy(&local, name, sizeof local);
    if (local.sin_family != AF_INET)
        return Fail(EAFNOSUPPORT);
    if (sockets::posix::Bind(Descriptor(s), local.sin_addr.s_addr, local.sin_port) != 0)
        return FailWithErrno();
    return 0;
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) noexcept {
    if (len < 0)
        return Fail(EINVAL);
    if ((buf == nullptr && len > 0) ||
        (from != nullptr &&
         (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(sockaddr_in)))))
        return Fail(EFAULT);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    const bool wanted = from != nullptr;
    const long length =
        sockets::posix::ReceiveDatagram(Descriptor(s), buf, static_cast<std::size_t>(len), flags,
                                        wanted ? &address : nullptr, wanted ? &port : nullptr);
    if (length < 0)
        return FailWithErrno();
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
        return Fail(EINVAL);
    if (argp == nullptr)
        return Fail(EFAULT);
    if (sockets::posix::SetNonBlocking(Descriptor(s), *argp != 0) != 0)
        return FailWithErrno();
    return 0;
}

int closesocket(SOCKET s) noexcept {
    if (sockets::posix::Close(Descriptor(s)) != 0)
        return FailWithErrno();
    return 0;
}

std::uint32_t inet_addr(const char* cp) noexcept {
    if (cp == nullptr)
        return INADDR_NONE;
    return sockets::posix::ParseIPv4(cp);
}

std::uint16_t htons(std::uint16_t hostshort) noexcept {
    return sockets::posix::HostToNetwork(hostshort);
}

std::uint16_t ntohs(std::uint16_t netshort) noexcept {
    return sockets::posix::NetworkToHost(netshort);
}

std::uint32_t htonl(std::uint32_t hostlong) noexcept {
    return sockets::posix::HostToNetwork(hostlong);
}

std::uint32_t ntohl(std::uint32_t netlong) noexcept {
    return sockets::posix::NetworkToHost(netlong);
}

} // namespace winsock
