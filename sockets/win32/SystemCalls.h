#pragma once

#include <cstddef>
#include <cstdint>

// The system's side of the socket library on Windows, in the library's own terms so that this
// header needs none of the system's socket headers. Handles are WinSock's SOCKET values, and
// every call that fails leaves WinSock's error code as the thread's last error (read with
// LastError). Every call that acquires or releases something is entered in the seam's journal.
namespace sockets::win32 {

using Handle = std::uintptr_t;
constexpr Handle kNoSocket = ~Handle{0};

// What WSAStartup reports about ws2_32.
struct LibraryReport {
    std::uint16_t version;
    std::uint16_t highVersion;
    char description[257];
    char systemStatus[129];
    unsigned short maxSockets;
    unsigned short maxUdpDatagram;
};

// 0 once ws2_32 is started for this caller; otherwise WSAStartup's own error code.
int StartUp(std::uint16_t version, LibraryReport& report) noexcept;
// WSACleanup's result: 0, or -1 with the last error set.
int CleanUp() noexcept;

int LastError() noexcept;
void SetLastError(int error) noexcept;

// A new IPv4 datagram socket, or kNoSocket.
Handle OpenDatagramSocket(int protocol) noexcept;
int SetBroadcast(Handle socket, bool enable) noexcept;
int SetNonBlocking(Handle socket, bool enable) noexcept;
int SetReceiveBufferSize(Handle socket, int bytes) noexcept;
// The size granted, in the terms SetReceiveBufferSize takes (WinSock reports what was set).
int GetReceiveBufferSize(Handle socket, int* bytes) noexcept;
// Address and port in network byte order.
int SendDatagram(Handle socket, const void* bytes, int length, int flags, std::uint32_t address,
                 std::uint16_t port) noexcept;
// Address and port in network byte order.
int Bind(Handle socket, std::uint32_t address, std::uint16_t port) noexcept;
// Takes the next datagram, at most `capacity` bytes of it, into `bytes`; answers its length, or
// more than `capacity` when it was cut (WinSock does not tell by how much), or -1. The sender's
// address and port, in network byte order, go to `address` and `port` unless they are null.
long ReceiveDatagram(Handle socket, void* bytes, int capacity, int flags, std::uint32_t* address,
                     std::uint16_t* port) noexcept;
int Close(Handle socket) noexcept;

// Network byte order; 0xFFFFFFFF for a text that is not an IPv4 address.
std::uint32_t ParseIPv4(const char* text) noexcept;
std::uint16_t HostToNetwork(std::uint16_t value) noexcept;
std::uint32_t HostToNetwork(std::uint32_t value) noexcept;
std::uint16_t NetworkToHost(std::uint16_t value) noexcept;
std::uint32_t NetworkToHost(std::uint32_t value) noexcept;

} // namespace sockets::win32
