/*
 * Receives UDP datagrams over one IPv4 socket, together with the kernel's arrival time and its
 * count of dropped datagrams. Bind must succeed before Receive: it makes the socket, enlarges its
 * buffer, switches on the control messages that carry time and drops, and then binds. Each Receive
 * polls, takes one datagram into the caller's buffer and reads those control messages. A signal
 * during the wait comes back as Interrupted rather than as a failure, so the caller can look at
 * its stop flag.
 */
#include "cli/UdpReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {

namespace {

// Asked for by a privileged listener; without the privilege the system's own ceiling
// (net.core.rmem_max) applies.
constexpr int kWantedReceiveBuffer = 32 * 1024 * 1024;

// SO_RCVBUFFORCE may exceed the system ceiling but needs the privilege, so it is tried first and
// the ordinary option is the fallback.
void GrowReceiveBuffer(int fd) {
    const int wanted = kWantedReceiveBuffer;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) == 0)
        return;
    // The kernel caps the request at its ceiling rather than refusing it.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
}

int Descriptor(std::intptr_t fd) {
    return static_cast<int>(fd);
}

} // namespace

UdpReceiver::~UdpReceiver() {
    if (fd >= 0)
        close(Descriptor(fd));
}

bool UdpReceiver::Bind(const std::string& address, std::uint16_t wanted, std::string& error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(wanted);
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "\"" + address + "\" is not a dotted IPv4 address";
        return false;
    }
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = std::string("cannot make a UDP socket: ") + std::strerror(errno);
        return false;
    }
    // Stored before the steps that can still fail, so the destructor closes the socket after an
    // error below.
    fd = s;
    GrowReceiveBuffer(s);
    int granted = 0;
    socklen_t grantedLength = sizeof granted;
    // Linux reports double the size it set, to cover its own bookkeeping, so receiveBuffer may be
    // larger than the request.
    if (getsockopt(s, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength) == 0 && granted > 0)
        receiveBuffer = static_cast<std::size_t>(granted);
    const int on = 1;
    // Both options are set before bind, so that the first datagram to arrive can already carry its
    // control messages.
    countsDrops = setsockopt(s, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0;
    setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(wanted) + ": " +
                std::strerror(errno);
        return false;
    }
    // With wanted 0 the system picks a free port, so the real one is read back.
    socklen_t length = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = std::string("cannot read the bound port: ") + std::strerror(errno);
        return false;
    }
    port = ntohs(local.sin_port);
    return true;
}

UdpReceiver::Wait UdpReceiver::Receive(void* buffer, std::size_t capacity,
                                       writers::Arrival& arrival, int timeoutMs,
                                       std::string& error) {
    pollfd ready{Descriptor(fd), POLLIN, 0};
    // poll is given -1 for a negative timeout, which waits without a limit.
    int polled = poll(&ready, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (polled < 0) {
        if (errno == EINTR)
            return Wait::Interrupted;
        error = std::string("waiting for a datagram failed: ") + std::strerror(errno);
        return Wait::Failed;
    }
    if (polled == 0)
        return Wait::Timeout;
    sockaddr_in from{};
    iovec data{buffer, capacity};
    // Room for one timestamp and one drop count; the alignment lets the CMSG macros read headers
    // in place.
    alignas(cmsghdr) unsigned char
        control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = recvmsg(Descriptor(fd), &message, 0);
    if (received < 0) {
        if (errno == EINTR)
            return Wait::Interrupted;
        error = std::string("receiving a datagram failed: ") + std::strerror(errno);
        return Wait::Failed;
    }
    // Starting from an empty Arrival keeps the sender of an earlier datagram from showing through
    // when no IPv4 sender is filled in below.
    arrival = writers::Arrival{};
    arrival.data = buffer;
    arrival.size = static_cast<std::size_t>(received);
    if (message.msg_namelen >= sizeof from && from.sin_family == AF_INET) {
        inet_ntop(AF_INET, &from.sin_addr, arrival.sender, sizeof arrival.sender);
        arrival.senderPort = ntohs(from.sin_port);
    }
    bool stamped = false;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr;
         part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET)
            continue;
        if (part->cmsg_type == SO_TIMESTAMPNS) {
            timespec when{};
            // CMSG_DATA promises no alignment for the payload's type, so the value is copied out.
            std::memcpy(&when, CMSG_DATA(part), sizeof when);
            arrival.unixSeconds = when.tv_sec;
            arrival.nanoseconds = static_cast<std::uint32_t>(when.tv_nsec);
            stamped = true;
        } else if (part->cmsg_type == SO_RXQ_OVFL) {
            std::uint32_t count = 0;
            std::memcpy(&count, CMSG_DATA(part), sizeof count);
            // The kernel's count runs from the socket's creation, so it replaces the old value
            // instead of being added to it.
            dropped = count;
        }
    }
    // Without a kernel stamp the time of reading stands in, which includes any time the datagram
    // spent queued.
    if (!stamped) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        arrival.unixSeconds = now.tv_sec;
        arrival.nanoseconds = static_cast<std::uint32_t>(now.tv_nsec);
    }
    return Wait::Datagram;
}

} // namespace cli
