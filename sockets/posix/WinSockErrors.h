#pragma once

#include <cerrno>

// The error codes of sockets/WinSock.h on POSIX sockets: the errno value the system gives for
// each condition, under WinSock's name for it. An operation on no socket (INVALID_SOCKET, or one
// already closed) fails with EBADF here, where WinSock says WSAENOTSOCK.
namespace winsock {
constexpr int WSAEFAULT = EFAULT;
constexpr int WSAEINVAL = EINVAL;
constexpr int WSAEMFILE = EMFILE;
constexpr int WSAEWOULDBLOCK = EWOULDBLOCK;
constexpr int WSAENOTSOCK = EBADF;
constexpr int WSAEMSGSIZE = EMSGSIZE;
constexpr int WSAENOPROTOOPT = ENOPROTOOPT;
constexpr int WSAESOCKTNOSUPPORT = ESOCKTNOSUPPORT;
constexpr int WSAEAFNOSUPPORT = EAFNOSUPPORT;
constexpr int WSAEADDRINUSE = EADDRINUSE;
constexpr int WSAENETDOWN = ENETDOWN;
constexpr int WSAENETUNREACH = ENETUNREACH;
constexpr int WSAENOBUFS = ENOBUFS;
} // namespace winsock
