/*
 * Receives UDP datagrams on a loopback port for tests, over a socket that lives as long as the
 * object. Reads with a timeout wait in poll and then receive without blocking, so a datagram that
 * has gone in between gives a failure and not a hang. ReceiveInto also keeps the kernel's count of
 * dropped datagrams up to date.
 */
#include "LoopbackReceiver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "LoopbackSocket.h"

namespace testing_support {

namespace {
// Larger than any datagram the sender may send, so a cut one would show as too long.
constexpr std::size_t kLargestDatagram = 65536;
} // namespace

LoopbackReceiver::LoopbackReceiver(int receiveBufferBytes) {
    fd = BoundLoopbackSocket(port);
    // SO_RCVBUFFORCE may exceed the system's limit but needs a privilege; without it the plain
    // option is used, which the limit caps.
    if (receiveBufferBytes > 0 && setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes,
                                             sizeof receiveBufferBytes) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

LoopbackReceiver::~LoopbackReceiver() {
    close(fd);
}

// Linux reports twice the size that was set, to cover its own bookkeeping: 4096 reads back as
// 8192.
int LoopbackReceiver::ReceiveBufferBytes() const {
    int size = 0;
    socklen_t length = sizeof size;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
    return size;
}

std::optional<std::vector<unsigned char>> LoopbackReceiver::Receive(int timeoutMs) {
    pollfd waiting{static_cast<int>(fd), POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0)
        return std::nullopt;
    // An empty datagram gives an empty vector, which differs from the nullopt of a timeout or
    // error.
    std::vector<unsigned char> datagram(kLargestDatagram);
    const ssize_t received = recv(fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
    if (received < 0)
        return std::nullopt;
    datagram.resize(static_cast<std::size_t>(received));
    return datagram;
}

bool LoopbackReceiver::HasPending(int graceMs) {
    pollfd waiting{static_cast<int>(fd), POLLIN, 0};
    return poll(&waiting, 1, graceMs) == 1 && (waiting.revents & POLLIN) != 0;
}

long LoopbackReceiver::ReceiveInto(unsigned char* buffer, std::size_t capacity, int timeoutMs) {
    pollfd waiting{static_cast<int>(fd), POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0)
        return -1;
    iovec part{buffer, capacity};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC returns the datagram's full length: 100 bytes sent into a buffer of 64 return 100,
    // with 64 written.
    const ssize_t received = recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0)
        return -1;
    // The kernel attaches its running total of drops to a datagram only once it is above zero;
    // without it, dropped keeps its last value.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL)
            std::memcpy(&dropped, CMSG_DATA(header), sizeof dropped);
    return static_cast<long>(received);
}

int LoopbackReceiver::Drain() {
    unsigned char scratch[kLargestDatagram];
    int count = 0;
    // Zero counts as a datagram too; only an error, normally an empty queue, ends the loop.
    while (recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}

} // namespace testing_support
