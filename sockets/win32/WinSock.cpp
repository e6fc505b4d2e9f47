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
    if (level != SOL_SOCKET || optname != SO_BROADCAST)
        return Fail(WSAENOPROTOOPT);
    if (optval == nullptr || optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    int enable;
    std::memcpy(&enable, optval, sizeof enable);
    return system::SetBroadcast(s, enable != 0) == 0 ? 0 : SOCKET_ERROR;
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
    const int sent =
        system::SendDatagram(s, buf, len, flags, target.sin_addr.s_addr, target.sin_port);
    return sent < 0 ? SOCKET_ERROR : sent;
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

} // namespace winsock
