/*
 * Replaces the process-wide sendto with a filter that notes each call in one shared record and
 * forwards only those aimed at the allowed loopback port. The port starts at 0, which refuses
 * everything, and InstallSendGuard opens it.
 */
#include "SendGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fuzzing {

namespace {
std::uint16_t allowedPort = 0;
SendRecord last;
} // namespace

void InstallSendGuard(std::uint16_t ownPort) {
    allowedPort = ownPort;
}

SendRecord LastSend() {
    return last;
}

void ForgetLastSend() {
    last = SendRecord{};
}

} // namespace fuzzing

// Every sendto of the process, the socket library's included, binds to this definition before
// the C library's.
extern "C" __attribute__((visibility("default"))) ssize_t sendto(int descriptor, const void* bytes,
                                                                 size_t length, int flags,
                                                                 const struct sockaddr* target,
                                                                 socklen_t targetLength) {
    fuzzing::last.attempted = true;
    fuzzing::last.sent = false;
    // Stays zeroed when the target is null or too short, so its family is not AF_INET and the send
    // is refused below.
    sockaddr_in address{};
    if (target != nullptr && targetLength >= sizeof address)
        std::memcpy(&address, target, sizeof address);
    if (fuzzing::allowedPort == 0 || address.sin_family != AF_INET ||
        address.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
        address.sin_port != htons(fuzzing::allowedPort)) {
        errno = EACCES;
        return -1;
    }
    // Enters the kernel directly, since calling sendto here would come back to this function.
    const long result = syscall(SYS_sendto, descriptor, bytes, length, flags, target, targetLength);
    fuzzing::last.sent = result >= 0;
    return result;
}
