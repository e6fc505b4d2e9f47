/*
 * Passes start-up, clean-up and last-error calls to the ws2_32 layer, copying its neutral report
 * into the caller's WSADATA so that the system's own structure never meets the library's.
 */
#include "sockets/WinSock.h"

#include <cstring>

#include "SystemCalls.h"

// Start-up, clean-up and the last error on ws2_32; the other names are sockets/WinSock.cpp over
// NativeCalls.h.
namespace winsock {

namespace {

namespace system = sockets::win32;

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) noexcept {
    // Checked before start-up, so a refused call leaves nothing to clean up.
    if (data == nullptr)
        return WSAEFAULT;
    system::LibraryReport report;
    const int result = system::StartUp(versionRequested, report);
    if (result != 0)
        return result;
    // Fields not assigned below read as zero.
    std::memset(data, 0, sizeof *data);
    data->wVersion = report.version;
    data->wHighVersion = report.highVersion;
    // The count is the destination's size, so the report's texts must be at least as long.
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

} // namespace winsock
