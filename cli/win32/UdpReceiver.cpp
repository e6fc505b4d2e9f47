#include "cli/UdpReceiver.h"

#include <winsock2.h>

#include <algorithm>

#include "cli/Platform.h"
#include "cli/StopSignal.h"

namespace cli {

namespace {

// WinSock started once for the program, ended when it exits.
class WinSockSession {
public:
    WinSockSession() {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinSockSession() {
        if (result == 0)
            WSACleanup();
    }
    int result;
};

std::string ErrorText(int code) {
    char text[256];
    return platform::SocketErrorText(code, text, sizeof text);
}

SOCKET Handle(std::intptr_t fd) {
    return static_cast<SOCKET>(fd);
}

// A stop request is looked at this often while waiting.
constexpr int kStopCheckMs = 100;

} // namespace

UdpReceiver::~UdpReceiver() {
    if (fd != -1)
        closesocket(Handle(fd));
}

bool UdpReceiver::Bind(std::uint16_t wanted, std::string& error) {
    static WinSockSession session;
    if (session.result != 0) {
        error = "cannot start WinSock: " + ErrorText(session.result);
        return false;
    }
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        error = "cannot make a UDP socket: " + ErrorText(WSAGetLastError());
        return false;
    }
    fd = static_cast<std::intptr_t>(s);
    // Another socket may not take the port over while this one holds it.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(wanted);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(wanted) + ": " +
                ErrorText(WSAGetLastError());
        return false;
    }
    int length = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot read the bound port: " + ErrorText(WSAGetLastError());
        return false;
    }
    port = ntohs(local.sin_port);
    return true;
}

UdpReceiver::Wait UdpReceiver::Receive(void* buffer, std::size_t capacity, std::size_t& size,
                                       int timeoutMs, std::string& error) {
    const SOCKET s = Handle(fd);
    int left = timeoutMs;
    for (;;) {
        if (StopRequested())
            return Wait::Interrupted;
        const int slice = left < 0 ? kStopCheckMs : std::min(left, kStopCheckMs);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{slice / 1000, (slice % 1000) * 1000};
        const int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == SOCKET_ERROR) {
            error = "waiting for a datagram failed: " + ErrorText(WSAGetLastError());
            return Wait::Failed;
        }
        if (ready > 0)
            break;
        if (left >= 0) {
            left -= slice;
            if (left <= 0)
                return Wait::Timeout;
        }
    }
    const int room = static_cast<int>(std::min<std::size_t>(capacity, 0x7FFFFFFF));
    const int received = recv(s, static_cast<char*>(buffer), room, 0);
    if (received == SOCKET_ERROR) {
        error = "receiving a datagram failed: " + ErrorText(WSAGetLastError());
        return Wait::Failed;
    }
    size = static_cast<std::size_t>(received);
    return Wait::Datagram;
}

} // namespace cli
