#pragma once

// The error codes of sockets/WinSock.h on Windows: WinSock's own values (winerror.h), which
// WSAGetLastError gives as the system's ws2_32 reports them. Written out because the system's
// socket headers cannot be included beside sockets/WinSock.h (their macros take these names);
// win32/SystemCalls.cpp checks each against the system's.
namespace winsock {
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENOBUFS = 10055;
} // namespace winsock
