#pragma once

#include <cstddef>
#include <cstdint>

// The platform's side of the socket library, in the library's own terms so that this header needs
// none of the system's socket headers. Each call answers -1 (or a non-zero code) on failure and
// leaves the reason in errno. Every call that acquires or releases something is entered in the
// seam's journal.
namespace sockets::posix {

// 0 once the platform's sockets are usable; otherwise an error code.
int StartUp() noexcept;
void CleanUp() noexcept;

// A new IPv4 datagram socket, or -1.
int OpenDatagramSocket(int protocol) noexcept;
int SetBroadcast(int descriptor, bool enable) noexcept;
// Address and port in network byte order.
long SendDatagram(int descriptor, const void* bytes, std::size_t length, int flags,
                  std::uint32_t address, std::uint16_t port) noexcept;
int Close(int descriptor) noexcept;

// Network byte order; 0xFFFFFFFF for a text that is not an IPv4 address.
std::uint32_t ParseIPv4(const char* text) noexcept;
std::uint16_t HostToNetwork(std::uint16_t value) noexcept;

} // namespace sockets::posix
