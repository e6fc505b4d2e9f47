/*
 * Provides both ends of a UDP path over 127.0.0.1. The receiver binds port 0, asks the system
 * which port it got and keeps that number for a sender to aim at. Its reads pass MSG_DONTWAIT, so
 * the socket itself stays in blocking mode and only poll waits. The sender stores its target once
 * and passes it to sendto on each call.
 */
#include "LoopbackReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

LoopbackReceiver::LoopbackReceiver() {
    socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0)
        Fail("receiver socket");
    // As large as net.core.rmem_max lets it be, so a whole batch fits between drains.
    int wanted = 64 << 20;
    setsockopt(socketFd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    sockaddr_in address = Loopback(0);
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        close(socketFd);
        Fail("receiver bind");
    }
    // getsockname overwrites address, which still holds port 0, with the port the system picked.
    socklen_t length = sizeof address;
    if (getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(socketFd);
        Fail("receiver getsockname");
    }
    port = ntohs(address.sin_port);
}

LoopbackReceiver::~LoopbackReceiver() {
    close(socketFd);
}

long LoopbackReceiver::Drain() {
    static unsigned char sink[65536];
    long count = 0;
    // An empty datagram returns 0 and is counted too; the loop ends at the first negative return,
    // as when the queue is empty.
    while (recv(socketFd, sink, sizeof sink, MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}

long LoopbackReceiver::Receive(void* data, std::size_t capacity, int timeoutMs) {
    pollfd waiting{socketFd, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) != 1)
        return -1;
    // A datagram longer than capacity is cut, and the result is then the number of bytes copied.
    return static_cast<long>(recv(socketFd, data, capacity, MSG_DONTWAIT));
}

BareSender::BareSender(std::uint16_t port) {
    socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0)
        Fail("sender socket");
    int on = 1;
    setsockopt(socketFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    target = Loopback(port);
}

BareSender::~BareSender() {
    close(socketFd);
}

long BareSender::Send(const void* data, std::size_t size) {
    return static_cast<long>(
        sendto(socketFd, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target));
}

} // namespace bench
