#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "SystemCalls.h"
#include "sockets/WinSock.h"

// The system's side of sockets/WinSock.cpp on POSIX sockets, in WinSock's terms: handles are
// SOCKET values, and a call that fails answers SOCKET_ERROR (a new socket INVALID_SOCKET, a
// receive -1) with the reason as the library's last error. Inline, so the translation adds no
// call to the sender's path.
namespace sockets::native {

using winsock::SOCKET;

namespace detail {

// The descriptor behind a handle; -1 (which every system call refuses with EBADF) for
// INVALID_SOCKET or any handle no descriptor can have.
inline int Descriptor(SOCKET s) noexcept {
    return s <= static_cast<SOCKET>(INT_MAX) ? static_cast<int>(s) : -1;
}

// 0, or SOCKET_ERROR with errno as the last error, for a system call's result.
inline int Checked(int result) noexcept {
    if (result == 0)
        return 0;
    posix::lastError = errno;
    return winsock::SOCKET_ERROR;
}

} // namespace detail

inline void SetLastError(int error) noexcept {
    posix::lastError = error;
}

inline SOCKET OpenDatagramSocket(int protocol) noexcept {
    const int descriptor = posix::OpenDatagramSocket(protocol);
    if (descriptor < 0) {
        posix::lastError = errno;
        return winsock::INVALID_SOCKET;
    }
    return static_cast<SOCKET>(descriptor);
}

inline int SetBroadcast(SOCKET s, bool enable) noexcept {
    return detail::Checked(posix::SetBroadcast(detail::Descriptor(s), enable));
}

inline int SetReceiveBufferSize(SOCKET s, int bytes) noexcept {
    return detail::Checked(posix::SetReceiveBufferSize(detail::Descriptor(s), bytes));
}

inline int GetReceiveBufferSize(SOCKET s, int* bytes) noexcept {
    return detail::Checked(posix::GetReceiveBufferSize(detail::Descriptor(s), bytes));
}

// The platform's send notes a failure's error itself.
inline int SendDatagram(SOCKET s, const char* bytes, int length, int flags, std::uint32_t address,
                        std::uint16_t port) noexcept {
    return posix::SendDatagram(detail::Descriptor(s), bytes, static_cast<std::size_t>(length),
                               flags, address, port);
}

inline int Bind(SOCKET s, std::uint32_t address, std::uint16_t port) noexcept {
    return detail::Checked(posix::Bind(detail::Descriptor(s), address, port));
}

// The datagram's whole length (more than `capacity` when it was cut), or -1.
inline long ReceiveDatagram(SOCKET s, char* bytes, int capacity, int flags, std::uint32_t* address,
                            std::uint16_t* port) noexcept {
    const long length = posix::ReceiveDatagram(
        detail::Descriptor(s), bytes, static_cast<std::size_t>(capacity), flags, address, port);
    if (length < 0)
        posix::lastError = errno;
    return length;
}

inline int SetNonBlocking(SOCKET s, bool enable) noexcept {
    return detail::Checked(posix::SetNonBlocking(detail::Descriptor(s), enable));
}

inline int Close(SOCKET s) noexcept {
    return detail::Checked(posix::Close(detail::Descriptor(s)));
}

using posix::HostToNetwork;
using posix::NetworkToHost;
using posix::ParseIPv4;

} // namespace sockets::native
