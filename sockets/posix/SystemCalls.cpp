#include "SystemCalls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SeamState.h"

namespace sockets::posix {

using seam::Event;

// One value for the whole process, unlike errno, which each thread has for itself; this relies on
// the library being used from one thread at a time.
int lastError = 0;

int StartUp() noexcept {
    const int result = SOCKETS_SYSTEM_CALL(startup)();
    if (result == 0)
        seam::Record(Event::Startup, -1);
    return result;
}

// The POSIX start-up acquires nothing, so there is nothing to release and just the journal entry
// remains.
void CleanUp() noexcept {
    seam::Record(Event::Cleanup, -1);
}

int OpenDatagramSocket(int protocol) noexcept {
    const int descriptor = SOCKETS_SYSTEM_CALL(socket)(AF_INET, SOCK_DGRAM, protocol);
    if (descriptor >= 0)
        seam::Record(Event::Open, descriptor);
    return descriptor;
}

int SetBroadcast(int descriptor, bool enable) noexcept {
    const int value = enable ? 1 : 0;
    return ::setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

int SetNonBlocking(int descriptor, bool enable) noexcept {
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
    // O_NONBLOCK is changed.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return -1;
    return ::fcntl(descriptor, F_SETFL, enable ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

int SetReceiveBufferSize(int descriptor, int bytes) noexcept {
    return ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int GetReceiveBufferSize(int descriptor, int* bytes) noexcept {
    // A request for 65536 that is granted in full is reported by Linux as 131072 and comes back
    // from here as 65536.
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0)
        return -1;
    // Linux reserves as much again as it was asked for, for its own bookkeeping, and reports the
    // sum; the caller wants the size in the terms it set it in.
    *bytes = granted / 2;
    return 0;
}

int SendDatagram(int descriptor, const void* bytes, std::size_t length, int flags,
                 std::uint32_t address, std::uint16_t port) noexcept {
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    // Port and address arrive in network byte order; converting again would turn 5000 into 34835
    // on a little-endian machine.
    target.sin_port = port;
    target.sin_addr.s_addr = address;
    const ssize_t sent =
        SOCKETS_SYSTEM_CALL(sendto)(descriptor, bytes, length, flags,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0) {
        lastError = errno;
        return -1;
    }
    seam::CountSend();
    return static_cast<int>(sent);
}

int Bind(int descriptor, std::uint32_t address, std::uint16_t port) noexcept {
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = port;
    local.sin_addr.s_addr = address;
    const int result = SOCKETS_SYSTEM_CALL(bind)(
        descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (result == 0)
        seam::CountBind();
    return result;
}

long ReceiveDatagram(int descriptor, void* bytes, std::size_t capacity, int flags,
                     std::uint32_t* address, std::uint16_t* port) noexcept {
    // The sender's address only when it is wanted: the kernel's copy of it costs as much as a
    // small datagram's.
    const bool wanted = address != nullptr || port != nullptr;
    sockaddr_in source;
    std::memset(&source, 0, sizeof source);
    socklen_t sourceLength = sizeof source;
    // MSG_TRUNC makes the call answer the datagram's whole length, so a cut one is known as such.
    const ssize_t length = SOCKETS_SYSTEM_CALL(recvfrom)(
        descriptor, bytes, capacity, flags | MSG_TRUNC,
        wanted ? reinterpret_cast<sockaddr*>(&source) : nullptr, wanted ? &sourceLength : nullptr);
    if (length < 0)
        return -1;
    seam::CountReceive();
    if (address != nullptr)
        *address = source.sin_addr.s_addr;
    if (port != nullptr)
        *port = source.sin_port;
    // Can exceed capacity: a 2000-byte datagram read into 1518 bytes gives 2000, with 1518 bytes
    // written.
    return static_cast<long>(length);
}

// The system may give the same number to the next socket, so the descriptor must not be used again
// after a successful close.
int Close(int descriptor) noexcept {
    const int result = ::close(descriptor);
    if (result == 0)
        seam::Record(Event::Close, descriptor);
    return result;
}

std::uint32_t ParseIPv4(const char* text) noexcept {
    return ::inet_addr(text);
}

std::uint16_t HostToNetwork(std::uint16_t value) noexcept {
    return htons(value);
}

std::uint32_t HostToNetwork(std::uint32_t value) noexcept {
    return htonl(value);
}

std::uint16_t NetworkToHost(std::uint16_t value) noexcept {
    return ntohs(value);
}

std::uint32_t NetworkToHost(std::uint32_t value) noexcept {
    return ntohl(value);
}

} // namespace sockets::posix
