#include "SystemCalls.h"

#include <winsock2.h>

#include <cstring>

#include "SeamState.h"

namespace sockets::win32 {

using seam::Event;

// Lets handles pass to and from ws2_32 without casts, and lets callers compare with kNoSocket
// where the system says INVALID_SOCKET.
static_assert(sizeof(Handle) == sizeof(SOCKET) && kNoSocket == INVALID_SOCKET,
              "the library's handles are WinSock's sockets");

// `report` is written only on success. The error is the return value itself, not the last error.
int StartUp(std::uint16_t version, LibraryReport& report) noexcept {
    WSADATA data;
    const int result = SOCKETS_SYSTEM_CALL(startup)(version, &data);
    if (result != 0)
        return result;
    // Start-up and clean-up concern no particular socket, so -1 stands in the journal's socket
    // field.
    seam::Record(Event::Startup, -1);
    report.version = data.wVersion;
    report.highVersion = data.wHighVersion;
    // The texts are copied as whole fields, so a size mismatch has to stop the build rather than
    // overrun one of them.
    static_assert(sizeof report.description == sizeof data.szDescription);
    static_assert(sizeof report.systemStatus == sizeof data.szSystemStatus);
    std::memcpy(report.description, data.szDescription, sizeof report.description);
    std::memcpy(report.systemStatus, data.szSystemStatus, sizeof report.systemStatus);
    report.maxSockets = data.iMaxSockets;
    report.maxUdpDatagram = data.iMaxUdpDg;
    return 0;
}

int CleanUp() noexcept {
    // Entered before the call, so the journal shows the clean-up whatever WSACleanup answers.
    seam::Record(Event::Cleanup, -1);
    return ::WSACleanup() == 0 ? 0 : -1;
}

int LastError() noexcept {
    return ::WSAGetLastError();
}

void SetLastError(int error) noexcept {
    ::WSASetLastError(error);
}

Handle OpenDatagramSocket(int protocol) noexcept {
    const SOCKET s = SOCKETS_SYSTEM_CALL(socket)(AF_INET, SOCK_DGRAM, protocol);
    // A failed or faulted creation leaves no journal entry, so opens can be matched with closes.
    // The journal's socket field is an int, hence the cast.
    if (s != INVALID_SOCKET)
        seam::Record(Event::Open, static_cast<int>(s));
    return s;
}

int SetBroadcast(Handle s, bool enable) noexcept {
    // The option is read as a BOOL, which is an int; a one-byte bool would have the wrong size.
    const BOOL value = enable ? TRUE : FALSE;
    return ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0
               ? 0
               : -1;
}

int SetNonBlocking(Handle s, bool enable) noexcept {
    // ioctlsocket takes the mode by pointer: non-zero makes the socket non-blocking, zero
    // blocking.
    u_long mode = enable ? 1 : 0;
    return ::ioctlsocket(s, FIONBIO, &mode) == 0 ? 0 : -1;
}

int SetReceiveBufferSize(Handle s, int bytes) noexcept {
    return ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                        sizeof bytes) == 0
               ? 0
               : -1;
}

int GetReceiveBufferSize(Handle s, int* bytes) noexcept {
    // Read into a local first, so `*bytes` is untouched when the call fails.
    int granted = 0;
    int length = sizeof granted;
    if (::getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length) != 0)
        return -1;
    *bytes = granted;
    return 0;
}

int SendDatagram(Handle s, const void* bytes, int length, int flags, std::uint32_t address,
                 std::uint16_t port) noexcept {
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    // Port and address arrive in network byte order and are stored unconverted; another htons or
    // htonl would swap them back.
    target.sin_port = port;
    target.sin_addr.s_addr = address;
    const int sent =
        SOCKETS_SYSTEM_CALL(sendto)(s, static_cast<const char*>(bytes), length, flags,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent == SOCKET_ERROR)
        return -1;
    // Reached by an empty datagram too: its 0 bytes sent is a success, not an error.
    seam::CountSend();
    return sent;
}

int Bind(Handle s, std::uint32_t address, std::uint16_t port) noexcept {
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = port;
    local.sin_addr.s_addr = address;
    if (SOCKETS_SYSTEM_CALL(bind)(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return -1;
    seam::CountBind();
    return 0;
}

// With a capacity of 512, a 600-byte datagram fills the buffer with its first 512 bytes and
// answers 513, while one of exactly 512 answers 512. A result above `capacity` therefore means
// cut, not the true length.
long ReceiveDatagram(Handle s, void* bytes, int capacity, int flags, std::uint32_t* address,
                     std::uint16_t* port) noexcept {
    sockaddr_in source;
    // Zeroed so that the sender reads as address 0 and port 0 if the call fills nothing in.
    std::memset(&source, 0, sizeof source);
    int sourceLength = sizeof source;
    long length =
        SOCKETS_SYSTEM_CALL(recvfrom)(s, static_cast<char*>(bytes), capacity, flags,
                                      reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (length == SOCKET_ERROR) {
        // WinSock fills the buffer with the first part of a longer datagram and fails the call.
        if (::WSAGetLastError() != WSAEMSGSIZE)
            return -1;
        length = static_cast<long>(capacity) + 1;
    }
    // Cut datagrams and peeks count as receives as well; calls that answer -1 do not.
    seam::CountReceive();
    if (address != nullptr)
        *address = source.sin_addr.s_addr;
    if (port != nullptr)
        *port = source.sin_port;
    return length;
}

int Close(Handle s) noexcept {
    if (::closesocket(s) != 0)
        return -1;
    // Entered only once the close has succeeded; the handle serves here merely as a number to
    // match with its Open event.
    seam::Record(Event::Close, static_cast<int>(s));
    return 0;
}

std::uint32_t ParseIPv4(const char* text) noexcept {
    return ::inet_addr(text);
}

std::uint16_t HostToNetwork(std::uint16_t value) noexcept {
    return ::htons(value);
}

std::uint32_t HostToNetwork(std::uint32_t value) noexcept {
    return ::htonl(value);
}

std::uint16_t NetworkToHost(std::uint16_t value) noexcept {
    return ::ntohs(value);
}

std::uint32_t NetworkToHost(std::uint32_t value) noexcept {
    return ::ntohl(value);
}

} // namespace sockets::win32
