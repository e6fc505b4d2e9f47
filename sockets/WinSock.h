#pragma once

#include <cstdint>

#include "WinSockErrors.h"
#include "sockets/SocketsApi.h"

// The WinSock 2.2 operations, types and constants the sender and the receiver use, as this system's
// socket library gives them. The names keep WinSock's meaning; the library maps them onto the
// platform's sockets.
//
// Error codes are the platform's own: WSAGetLastError gives the error number of the last call that
// failed, errno on POSIX and WinSock's own code on Windows. The platform's folder names them
// (WinSockErrors.h: WSAENOTSOCK, WSAEMSGSIZE, ...). This header stands in for the system's socket
// headers, whose macros (AF_INET, htons, ...) would collide with these names: never include both in
// one file.
//
// The library is used from one thread at a time, as the host drives its channels.
namespace winsock {

// WinSock's u_short and u_long are plain std::uint16_t and std::uint32_t here: the C library
// has BSD types of those names (u_long is 64 bits wide on this platform).
using WORD = std::uint16_t;

// A socket handle. INVALID_SOCKET is "no socket": every operation on it fails with WSAENOTSOCK
// (EBADF on POSIX).
using SOCKET = std::uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

constexpr WORD MAKEWORD(unsigned low, unsigned high) {
    return static_cast<WORD>((low & 0xFFu) | ((high & 0xFFu) << 8));
}

// WinSock's own values; the library translates them for the platform.
constexpr int AF_INET = 2;
constexpr int SOCK_DGRAM = 2;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_RCVBUF = 0x1002;
constexpr std::uint32_t INADDR_ANY = 0x00000000u;
constexpr std::uint32_t INADDR_NONE = 0xFFFFFFFFu;
// ioctlsocket's command that switches a socket's blocking mode (argument non-zero: non-blocking).
constexpr long FIONBIO = static_cast<long>(0x8004667Eu);

// The error of every operation on a handle that is no open socket (INVALID_SOCKET, or a socket
// already closed): WSAENOTSOCK, which is EBADF, an invalid descriptor's, on POSIX.
constexpr int kNoSocketError = WSAENOTSOCK;

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

// What WSAStartup reports about the library; the caller keeps it, nothing reads it back.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

struct in_addr {
    std::uint32_t s_addr; // network byte order
};

struct sockaddr {
    std::uint16_t sa_family;
    char sa_data[14];
};

// An IPv4 socket address: family, port and address in network byte order, eight zero bytes.
struct sockaddr_in {
    std::uint16_t sin_family;
    std::uint16_t sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16, "an IPv4 socket address is 16 bytes");
static_assert(sizeof(sockaddr) == 16, "a socket address is 16 bytes");

// Starts the library for one user; 0, or an error code (the last error then says more). Every
// start-up that gave 0 is ended by one WSACleanup.
SOCKETS_API int WSAStartup(WORD versionRequested, WSADATA* data) noexcept;
SOCKETS_API int WSACleanup() noexcept;
SOCKETS_API int WSAGetLastError() noexcept;

// The new socket, or INVALID_SOCKET. Only AF_INET datagram sockets are offered.
SOCKETS_API SOCKET socket(int af, int type, int protocol) noexcept;
// 0, or SOCKET_ERROR. Only SOL_SOCKET / SO_BROADCAST is offered; optval points to an int (BOOL).
SOCKETS_API int setsockopt(SOCKET s, int level, int optname, const char* optval,
                           int optlen) noexcept;
// The number of bytes sent, or SOCKET_ERROR. `to` must be an AF_INET address of `tolen` >= 16.
SOCKETS_API int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to,
                       int tolen) noexcept;
SOCKETS_API int closesocket(SOCKET s) noexcept;

// The receiving side. bind: 0, or SOCKET_ERROR; `name` must be an AF_INET address of
// `namelen` >= 16. recvfrom: the length of the datagram taken (a longer one is cut to `len` and
// fails with WSAEMSGSIZE, as WinSock does), or SOCKET_ERROR (WSAEWOULDBLOCK on a non-blocking
// socket with nothing waiting); `from`/`fromlen` may be null, else `*fromlen` >= 16 and the
// sender's address is filled in. ioctlsocket: only FIONBIO. getsockopt/setsockopt also offer
// SOL_SOCKET / SO_RCVBUF (an int); the system may grant less than is set, and getsockopt gives
// the size granted in the terms setsockopt takes.
SOCKETS_API int bind(SOCKET s, const sockaddr* name, int namelen) noexcept;
SOCKETS_API int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from,
                         int* fromlen) noexcept;
SOCKETS_API int ioctlsocket(SOCKET s, long cmd, std::uint32_t* argp) noexcept;
SOCKETS_API int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) noexcept;

// A dotted IPv4 text in network byte order; INADDR_NONE for a text that is not one.
SOCKETS_API std::uint32_t inet_addr(const char* cp) noexcept;
SOCKETS_API std::uint16_t htons(std::uint16_t hostshort) noexcept;
SOCKETS_API std::uint16_t ntohs(std::uint16_t netshort) noexcept;
SOCKETS_API std::uint32_t htonl(std::uint32_t hostlong) noexcept;
SOCKETS_API std::uint32_t ntohl(std::uint32_t netlong) noexcept;

} // namespace winsock
