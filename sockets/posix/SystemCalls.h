#pragma once

#include <cstddef>
#include <cstdint>

// The platform's side of the socket library, in the library's own terms so that this header needs
// none of the system's socket headers. Each call answers -1 (or a non-zero code) on failure and
// leaves the reason in errno. Every call that acquires or releases something is entered in the
// seam's journal.
namespace sockets::posix {

// The error of the last call of the library that failed, as WSAGetLastError gives it. One thread
// at a time uses the library.
extern int lastError;

// 0 once the platform's sockets are usable; otherwise an error code.
int StartUp() noexcept;
void CleanUp() noexcept;

// A new IPv4 datagram socket, or -1.
int OpenDatagramSocket(int protocol) noexcept;
int SetBroadcast(int descriptor, bool enable) noexcept;
int SetNonBlocking(int descriptor, bool enable) noexcept;
// The receive buffer's size as the platform's setsockopt takes it.
int SetReceiveBufferSize(int descriptor, int bytes) noexcept;
// The size granted, in the terms SetReceiveBufferSize takes.
int GetReceiveBufferSize(int descriptor, int* bytes) noexcept;
// Address and port in network byte order. Unlike the other calls it answers as WinSock's sendto
// does: the number of bytes sent, or -1 with the reason already in lastError. The library's
// sendto ends in it, so that no frame of its own is left for the system call to return through.
int SendDatagram(int descriptor, const void* bytes, std::size_t length, int flags,
                 std::uint32_t address, std::uint16_t port) noexcept;
// Address and port in network byte order.
int Bind(int descriptor, std::uint32_t address, std::uint16_t port) noexcept;
// Takes the next datagram, at most `capacity` bytes of it, into `bytes`; answers its whole length
// (above `capacity` when it was cut), or -1. The sender's address and port, in network byte order,
// go to `address` and `port` unless they are null.
long ReceiveDatagram(int descriptor, void* bytes, std::size_t capacity, int flags,
                     std::uint32_t* address, std::uint16_t* port) noexcept;
int Close(int descriptor) noexcept;

// Network byte order; 0xFFFFFFFF for a text that is not an IPv4 address.
std::uint32_t ParseIPv4(const char* text) noexcept;
std::uint16_t HostToNetwork(std::uint16_t value) noexcept;
std::uint32_t HostToNetwork(std::uint32_t value) noexcept;
std::uint16_t NetworkToHost(std::uint16_t value) noexcept;
std::uint32_t NetworkToHost(std::uint32_t value) noexcept;

} // namespace sockets::posix
