#pragma once

#include <cstdint>

#include "SystemCalls.h"
#include "sockets/WinSock.h"

// The system's side of sockets/WinSock.cpp on ws2_32, in WinSock's terms: handles are SOCKET
// values, and a call that fails answers SOCKET_ERROR (a new socket INVALID_SOCKET, a receive -1)
// with WinSock's own error as the last error. Inline, so the translation adds no call to the
// sender's path.
namespace sockets::native {

using winsock::SOCKET;

namespace detail {

// SOCKET_ERROR for a failed call, whose error the system has set.
inline int Checked(int result) noexcept {
    return result == 0 ? 0 : winsock::SOCKET_ERROR;
}

} // namespace detail

inline void SetLastError(int error) noexcept {
    win32::SetLastError(error);
}

inline SOCKET OpenDatagramSocket(int protocol) noexcept {
    return win32::OpenDatagramSocket(protocol);
}

inline int SetBroadcast(SOCKET s, bool enable) noexcept {
    return detail::Checked(win32::SetBroadcast(s, enable));
}

inline int SetReceiveBufferSize(SOCKET s, int bytes) noexcept {
    return detail::Checked(win32::SetReceiveBufferSize(s, bytes));
}

inline int GetReceiveBufferSize(SOCKET s, int* bytes) noexcept {
    return detail::Checked(win32::GetReceiveBufferSize(s, bytes));
}

// The system's send: its -1 is SOCKET_ERROR, with WinSock's last error set.
inline int SendDatagram(SOCKET s, const char* bytes, int length, int flags, std::uint32_t address,
                        std::uint16_t port) noexcept {
    return win32::SendDatagram(s, bytes, length, flags, address, port);
}

inline int Bind(SOCKET s, std::uint32_t address, std::uint16_t port) noexcept {
    return detail::Checked(win32::Bind(s, address, port));
}

// The datagram's length (more than `capacity` when it was cut), or -1.
inline long ReceiveDatagram(SOCKET s, char* bytes, int capacity, int flags, std::uint32_t* address,
                            std::uint16_t* port) noexcept {
    return win32::ReceiveDatagram(s, bytes, capacity, flags, address, port);
}

inline int SetNonBlocking(SOCKET s, bool enable) noexcept {
    return detail::Checked(win32::SetNonBlocking(s, enable));
}

inline int Close(SOCKET s) noexcept {
    return detail::Checked(win32::Close(s));
}

using win32::HostToNetwork;
using win32::NetworkToHost;
using win32::ParseIPv4;

} // namespace sockets::native
