/*
 * Receives UDP datagrams over one IPv4 WinSock socket. Bind must succeed before Receive: it starts
 * WinSock on first use, makes the socket, claims the port exclusively, and records the buffer size
 * and port actually obtained. Receive waits in short slices and looks at the stop flag between
 * them, because a console event is handled on another thread and does not break off select. The
 * arrival time is the system clock read after the datagram is taken, so it includes any time spent
 * queued.
 */
#include "cli/UdpReceiver.h"

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/Platform.h"
#include "cli/StopSignal.h"

namespace cli {

namespace {

// WinSock started once for the program, ended when it exits.
class WinSockSession {
public:
    WinSockSession() {
        WSADATA data;
        // WSAStartup returns its error code directly; WSAGetLastError is not usable when startup
        // itself failed, so the code is kept for Bind to report.
        result = WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinSockSession() {
        if (result == 0)
            WSACleanup();
    }
    int result;
};

// The returned string is a copy, made before the local buffer that holds the text goes away.
std::string ErrorText(int code) {
    char text[256];
    return platform::SocketErrorText(code, text, sizeof text);
}

SOCKET Handle(std::intptr_t fd) {
    return static_cast<SOCKET>(fd);
}

// A stop request is looked at this often while waiting.
constexpr int kStopCheckMs = 100;

// WinSock takes a receive buffer of this size without a privilege; it counts no drops.
constexpr int kWantedReceiveBuffer = 32 * 1024 * 1024;

} // namespace

UdpReceiver::~UdpReceiver() {
    if (fd != -1)
        closesocket(Handle(fd));
}

bool UdpReceiver::Bind(const std::string& address, std::uint16_t wanted, std::string& error) {
    // Built by the first Bind and shared by later ones, whichever receiver they belong to. A
    // failed start is kept too, so later calls report the same error without trying again.
    static WinSockSession session;
    if (session.result != 0) {
        error = "cannot start WinSock: " + ErrorText(session.result);
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(wanted);
    local.sin_addr.s_addr = inet_addr(address.c_str());
    if (local.sin_addr.s_addr == INADDR_NONE && address != "255.255.255.255") {
        error = "\"" + address + "\" is not a dotted IPv4 address";
        return false;
    }
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        error = "cannot make a UDP socket: " + ErrorText(WSAGetLastError());
        return false;
    }
    // Stored before the steps that can still fail, so the destructor closes the socket after an
    // error below.
    fd = static_cast<std::intptr_t>(s);
    // Another socket may not take the port over while this one holds it.
    BOOL exclusive = TRUE;
    // This option has to be set before bind to take effect.
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    const int buffer = kWantedReceiveBuffer;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    int granted = 0;
    int grantedLength = sizeof granted;
    // The request above may be granted in part or refused, so the size in force is read back.
    if (getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &grantedLength) ==
            0 &&
        granted > 0)
        receiveBuffer = static_cast<std::size_t>(granted);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(wanted) + ": " +
                ErrorText(WSAGetLastError());
        return false;
    }
    // With wanted 0 the system picks a free port, so the real one is read back.
    int length = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot read the bound port: " + ErrorText(WSAGetLastError());
        return false;
    }
    port = ntohs(local.sin_port);
    return true;
}

UdpReceiver::Wait UdpReceiver::Receive(void* buffer, std::size_t capacity,
                                       writers::Arrival& arrival, int timeoutMs,
                                       std::string& error) {
    const SOCKET s = Handle(fd);
    // Counts down the time remaining; a negative value is left alone and means no limit. A timeout
    // of 250 gives slices of 100, 100 and 50 and then Timeout, while 0 makes one select that does
    // not wait.
    int left = timeoutMs;
    for (;;) {
        // Looked at before each select, so a pending stop request wins over a datagram that is
        // already queued.
        if (StopRequested())
            return Wait::Interrupted;
        const int slice = left < 0 ? kStopCheckMs : std::min(left, kStopCheckMs);
        // select overwrites the set with its result, so it is rebuilt on each round.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        // Splits milliseconds into seconds and microseconds: a slice of 100 becomes 0 and 100000.
        timeval wait{slice / 1000, (slice % 1000) * 1000};
        // WinSock ignores the first argument, which POSIX uses for the highest descriptor plus
        // one.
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
    // recvfrom takes an int length, so a larger capacity is clamped before the cast could turn it
    // negative.
    const int room = static_cast<int>(std::min<std::size_t>(capacity, 0x7FFFFFFF));
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int received = recvfrom(s, static_cast<char*>(buffer), room, 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received == SOCKET_ERROR) {
        error = "receiving a datagram failed: " + ErrorText(WSAGetLastError());
        return Wait::Failed;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    arrival = writers::Arrival{};
    arrival.data = buffer;
    arrival.size = static_cast<std::size_t>(received);
    // Splits one count into whole seconds and the rest: 1500000000 becomes 1 and 500000000.
    arrival.unixSeconds = nanoseconds / 1000000000;
    arrival.nanoseconds = static_cast<std::uint32_t>(nanoseconds % 1000000000);
    if (fromLength >= static_cast<int>(sizeof from) && from.sin_family == AF_INET) {
        // In host order the first octet is the top byte, so 0x7F000001 prints as 127.0.0.1.
        const unsigned long host = ntohl(from.sin_addr.s_addr);
        std::snprintf(arrival.sender, sizeof arrival.sender, "%lu.%lu.%lu.%lu", host >> 24,
                      (host >> 16) & 0xff, (host >> 8) & 0xff, host & 0xff);
        arrival.senderPort = ntohs(from.sin_port);
    }
    return Wait::Datagram;
}

} // namespace cli
