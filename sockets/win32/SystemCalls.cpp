#include "SystemCalls.h"

#include <winsock2.h>

#include <cstring>

#include "SeamState.h"

namespace sockets::win32 {

using seam::Event;

static_assert(sizeof(Handle) == sizeof(SOCKET) && kNoSocket == INVALID_SOCKET,
              "the library's handles are WinSock's sockets");

int StartUp(std::uint16_t version, LibraryReport& report) noexcept {
    WSADATA data;
    const int result = SOCKETS_SYSTEM_CALL(startup)(version, &data);
    if (result != 0)
        return result;
    seam::Record(Event::Startup, -1);
    report.version = data.wVersion;
    report.highVersion = data.wHighVersion;
    static_assert(sizeof report.description == sizeof data.szDescription);
    static_assert(sizeof report.systemStatus == sizeof data.szSystemStatus);
    std::memcpy(report.description, data.szDescription, sizeof report.description);
    std::memcpy(report.systemStatus, data.szSystemStatus, sizeof report.systemStatus);
    report.maxSockets = data.iMaxSockets;
    report.maxUdpDatagram = data.iMaxUdpDg;
    return 0;
}

int CleanUp() noexcept {
    seam::Record(Event::Cleanup, -1);
    return ::WSACleanup() == 0 ? 0 : -1;
}

int LastError() noexcept {
    return ::WSAGetLastError();
}

void SetLastError(int error) noexcept {
    ::WSASetLastError(error);
}

Handle OpenDatagramSocket(int protocol) noexcept {
    const SOCKET s = SOCKETS_SYSTEM_CALL(socket)(AF_INET, SOCK_DGRAM, protocol);
    if (s != INVALID_SOCKET)
        seam::Record(Event::Open, static_cast<int>(s));
    return s;
}

int SetBroadcast(Handle s, bool enable) noexcept {
    const BOOL value = enable ? TRUE : FALSE;
    return ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0
               ? 0
               : -1;
}

int SendDatagram(Handle s, const void* bytes, int length, int flags, std::uint32_t address,
                 std::uint16_t port) noexcept {
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    target.sin_port = port;
    target.sin_addr.s_addr = address;
    const int sent =
        SOCKETS_SYSTEM_CALL(sendto)(s, static_cast<const char*>(bytes), length, flags,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent == SOCKET_ERROR)
        return -1;
    seam::CountSend();
    return sent;
}

int Close(Handle s) noexcept {
    if (::closesocket(s) != 0)
        return -1;
    seam::Record(Event::Close, static_cast<int>(s));
    return 0;
}

std::uint32_t ParseIPv4(const char* text) noexcept {
    return ::inet_addr(text);
}

std::uint16_t HostToNetwork(std::uint16_t value) noexcept {
    return ::htons(value);
}

} // namespace sockets::win32
