/*
 * Translates the platform layer's start-up result into WinSock's terms: a failure's errno goes
 * into the shared lastError, which WSAGetLastError reads later, and a success fills the caller's
 * WSADATA with a negotiated version and fixed texts.
 */
#include "sockets/WinSock.h"

#include <cerrno>
#include <cstring>

#include "SystemCalls.h"

// Start-up, clean-up and the last error on POSIX sockets; the other names are sockets/WinSock.cpp
// over NativeCalls.h.
namespace winsock {

namespace {

using sockets::posix::lastError;

void CopyText(char* field, std::size_t size, const char* text) noexcept {
    std::strncpy(field, text, size - 1);
    // strncpy writes no terminator when the text fills all size - 1 characters.
    field[size - 1] = '\0';
}

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) noexcept {
    // Refused before StartUp runs, so lastError keeps its earlier value.
    if (data == nullptr)
        return EFAULT;
    const int result = sockets::posix::StartUp();
    if (result != 0) {
        lastError = errno;
        return result;
    }
    std::memset(data, 0, sizeof *data);
    const WORD offered = MAKEWORD(2, 2);
    // The smaller word wins: a request for 0x0101 gets 0x0101, one for 0x0303 gets 0x0202.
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

} // namespace winsock
