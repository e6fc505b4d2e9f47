#include "sockets/WinSock.h"

#include <cstring>

#include "SystemCalls.h"

namespace winsock {

namespace {

namespace system = sockets::win32;

int Fail(int error) noexcept {
    system::SetLastError(error);
    return SOCKET_ERROR;
}

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) noexcept {
    if (data == nullptr)
        return WSAEFAULT;
    system::LibraryReport report;
    const int result = system::StartUp(versionRequested, report);
    if (result != 0)
        return result;
    std::memset(data, 0, sizeof *data);
    data->wVersion = report.version;
    data->wHighVersion = report.highVersion;
    std::memcpy(data->szDescription, report.description, sizeof data->szDescription);
    std::memcpy(data->szSystemStatus, report.systemStatus, sizeof data->szSystemStatus);
    data->iMaxSockets = report.maxSockets;
    data->iMaxUdpDg = report.maxUdpDatagram;
    return 0;
}

int WSACleanup() noexcept {
    return system::CleanUp() == 0 ? 0 : SOCKET_ERROR;
}

int WSAGetLastError() noexcept {
    return system::LastError();
}

SOCKET socket(int af, int type, int protocol) noexcept {
    if (af != AF_INET) {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_DGRAM) {
        Fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    return system::OpenDatagramSocket(protocol);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) noexcept {
    if (level != SOL_SOCKET || (optname != SO_BROADCAST && optname != SO_RCVBUF))
        return Fail(WSAENOPROTOOPT);
    if (optval == nullptr || optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int value;
    std::memcpy(&value, optval, sizeof value);
    const int result = optname == SO_BROADCAST ? system::SetBroadcast(s, value != 0)
                                               : system::SetReceiveBufferSize(s, value);
    return result == 0 ? 0 : SOCKET_ERROR;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) noexcept {
    if (level != SOL_SOCKET || optname != SO_RCVBUF)
        return Fail(WSAENOPROTOOPT);
    if (optval == nullptr || optlen == nullptr || *optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int value;
    if (system::GetReceiveBufferSize(s, &value) != 0)
        return SOCKET_ERROR;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) noexcept {
    if (len < 0)
        return Fail(WSAEINVAL);
    if (to == nullptr || tolen < static_cast<int>(sizeof(sockaddr_in)) ||
        (buf == nullptr && len > 0))
        return Fail(WSAEFAULT);
    sockaddr_in target;
    std::memcpy(&target, to, sizeof target);
    if (target.sin_family != AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    // Ends in the system's send (its -1 is SOCKET_ERROR, with WinSock's last error set): after
    // the system call, each frame returned through is a mispredicted return.
    return system::SendDatagram(s, buf, len, flags, target.sin_addr.s_addr, target.sin_port);
}

int bind(SOCKET s, const sockaddr* name, int namelen) noexcept {
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)))
        return Fail(WSAEFAULT);
    sockaddr_in local;
    std::memcpy(&local, name, sizeof local);
    if (local.sin_family != AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    return system::Bind(s, local.sin_addr.s_addr, local.sin_port) == 0 ? 0 : SOCKET_ERROR;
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
    const long length = system::ReceiveDatagram(s, buf, len, flags, &address, &port);
    if (length < 0)
        return SOCKET_ERROR;
    if (from != nullptr) {
        sockaddr_in source;
        std::memset(&source, 0, sizeof source);
        source.sin_family = AF_INET;
        source.sin_port = port;
        source.sin_addr.s_addr = address;
        std::memcpy(from, &source, sizeof source);
        *fromlen = sizeof source;
    }
    // The first `len` bytes of a longer datagram are in the buffer; the call reports it cut.
    if (length > len)
        return Fail(WSAEMSGSIZE);
    return static_cast<int>(length);
}

int ioctlsocket(SOCKET s, long cmd, std::uint32_t* argp) noexcept {
    if (cmd != FIONBIO)
        return Fail(WSAEINVAL);
    if (argp == nullptr)
        return Fail(WSAEFAULT);
    return system::SetNonBlocking(s, *argp != 0) == 0 ? 0 : SOCKET_ERROR;
}

int closesocket(SOCKET s) noexcept {
    return system::Close(s) == 0 ? 0 : SOCKET_ERROR;
}

std::uint32_t inet_addr(const char* cp) noexcept {
    if (cp == nullptr)
        return INADDR_NONE;
    return system::ParseIPv4(cp);
}

std::uint16_t htons(std::uint16_t hostshort) noexcept {
    return system::HostToNetwork(hostshort);
}

std::uint16_t ntohs(std::uint16_t netshort) noexcept {
    return system::NetworkToHost(netshort);
}

std::uint32_t htonl(std::uint32_t hostlong) noexcept {
    return system::HostToNetwork(hostlong);
}

std::uint32_t ntohl(std::uint32_t netlong) noexcept {
    return system::NetworkToHost(netlong);
}

} // namespace winsock
