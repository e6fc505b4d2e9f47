#include "SystemCalls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "SeamState.h"

namespace sockets::posix {

using seam::Event;

int StartUp() noexcept {
    const int result = SOCKETS_SYSTEM_CALL(startup)();
    if (result == 0)
        seam::Record(Event::Startup, -1);
    return result;
}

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

long SendDatagram(int descriptor, const void* bytes, std::size_t length, int flags,
                  std::uint32_t address, std::uint16_t port) noexcept {
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    target.sin_port = port;
    target.sin_addr.s_addr = address;
    const ssize_t sent =
        SOCKETS_SYSTEM_CALL(sendto)(descriptor, bytes, length, flags,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent >= 0)
        seam::CountSend();
    return static_cast<long>(sent);
}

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

} // namespace sockets::posix
