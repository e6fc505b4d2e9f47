#include "LoopbackReceiver.h"

#include <winsock2.h>

#include <stdexcept>
#include <string>

namespace testing_support {

namespace {

// Larger than any datagram the sender may send, so a cut one would show as too long.
constexpr std::size_t kLargestDatagram = 65536;

SOCKET Handle(std::intptr_t fd) {
    return static_cast<SOCKET>(fd);
}

// Whether a datagram is waiting after at most timeoutMs.
bool WaitReadable(SOCKET s, int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

} // namespace

LoopbackReceiver::LoopbackReceiver(int receiveBufferBytes) {
    // A start-up of WinSock of the receiver's own, ended by its destructor.
    WSADATA data;
    if (const int error = WSAStartup(MAKEWORD(2, 2), &data); error != 0)
        throw std::runtime_error("receiver WSAStartup: error " + std::to_string(error));
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        WSACleanup();
        throw std::runtime_error("receiver socket: error " + std::to_string(error));
    }
    fd = static_cast<std::intptr_t>(s);
    if (receiveBufferBytes > 0)
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBufferBytes),
                   sizeof receiveBufferBytes);
    // Receives never block: every one waits with select first, and Drain reads until none is left.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = WSAGetLastError();
        closesocket(s);
        WSACleanup();
        throw std::runtime_error("receiver bind: error " + std::to_string(error));
    }
    port = ntohs(address.sin_port);
}

LoopbackReceiver::~LoopbackReceiver() {
    closesocket(Handle(fd));
    WSACleanup();
}

int LoopbackReceiver::ReceiveBufferBytes() const {
    int size = 0;
    int length = sizeof size;
    getsockopt(Handle(fd), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &length);
    return size;
}

std::optional<std::vector<unsigned char>> LoopbackReceiver::Receive(int timeoutMs) {
    if (!WaitReadable(Handle(fd), timeoutMs))
        return std::nullopt;
    std::vector<unsigned char> datagram(kLargestDatagram);
    const int received = recv(Handle(fd), reinterpret_cast<char*>(datagram.data()),
                              static_cast<int>(datagram.size()), 0);
    if (received == SOCKET_ERROR)
        return std::nullopt;
    datagram.resize(static_cast<std::size_t>(received));
    return datagram;
}

bool LoopbackReceiver::HasPending(int graceMs) {
    return WaitReadable(Handle(fd), graceMs);
}

long LoopbackReceiver::ReceiveInto(unsigned char* buffer, std::size_t capacity, int timeoutMs) {
    if (!WaitReadable(Handle(fd), timeoutMs))
        return -1;
    const int room = static_cast<int>(capacity < kLargestDatagram ? capacity : kLargestDatagram);
    const int received = recv(Handle(fd), reinterpret_cast<char*>(buffer), room, 0);
    if (received != SOCKET_ERROR)
        return received;
    // WinSock cuts a longer datagram without saying its length: report one byte more.
    return WSAGetLastError() == WSAEMSGSIZE ? static_cast<long>(room) + 1 : -1;
}

int LoopbackReceiver::Drain() {
    static char scratch[kLargestDatagram];
    int count = 0;
    while (recv(Handle(fd), scratch, sizeof scratch, 0) != SOCKET_ERROR ||
           WSAGetLastError() == WSAEMSGSIZE)
        ++count;
    return count;
}

} // namespace testing_support
