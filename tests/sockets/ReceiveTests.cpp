/*
 * Checks the receiving calls at two levels: against the system, where one loopback socket sends to
 * another, and against the seam, which can force a bind error or serve datagrams from a queue.
 * BoundSocket provides the receiving end, SendTo puts one datagram on the wire, and ReceiveWithin
 * polls until it arrives. Failures return SOCKET_ERROR and leave their reason in WSAGetLastError,
 * so the code is read straight after the call that failed. Tests that count calls or change the
 * seam open with a Scope, before they create any socket.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SocketAddress.h"
#include "sockets/SocketSeam.h"
#include "sockets/WinSock.h"

// The socket library's receiving side: bind, recvfrom, ioctlsocket and the receive buffer size,
// on real loopback sockets, and the seam's failing bind and injected datagrams.
namespace sockets_tests {
namespace {

using namespace winsock;
using testing_support::AsAddress;
using testing_support::LoopbackAddress;

// A datagram socket bound to a free port on 127.0.0.1; its port is 0 when none was found.
class BoundSocket {
public:
    // GoogleTest's ASSERT macros cannot be used in a constructor, so failure is left in the
    // members. When no socket is made the bind is skipped and port stays 0, so a test need only
    // check port.
    BoundSocket() {
        handle = socket(AF_INET, SOCK_DGRAM, 0);
        if (handle != INVALID_SOCKET)
            port = testing_support::BindFreeLoopbackPort(handle);
    }
    ~BoundSocket() {
        if (handle != INVALID_SOCKET)
            closesocket(handle);
    }
    // A copy would hold the same handle, and both destructors would close it.
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    SOCKET handle = INVALID_SOCKET;
    std::uint16_t port = 0;
};

// The ASSERT ends only this helper, not the calling test, which then goes on and finds no
// datagram. The sending socket is not bound, so the system picks its source port when it sends.
void SendTo(std::uint16_t port, const std::string& bytes) {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    const sockaddr_in target = LoopbackAddress(port);
    EXPECT_EQ(sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0, AsAddress(target),
                     sizeof target),
              static_cast<int>(bytes.size()));
    closesocket(s);
}

// recvfrom on a non-blocking socket, retried for at most two seconds while it would block.
int ReceiveWithin(SOCKET s, char* buffer, int length, sockaddr_in* from = nullptr) {
    // Goes in as the room for the sender's address and is passed only together with from, because
    // an address without a length is refused with WSAEFAULT.
    int fromLength = sizeof(sockaddr_in);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const int result = recvfrom(s, buffer, length, 0, reinterpret_cast<sockaddr*>(from),
                                    from != nullptr ? &fromLength : nullptr);
        // The error code means something only after a failure, so the result is tested first. Any
        // error other than WSAEWOULDBLOCK, such as WSAEMSGSIZE for a cut datagram, returns at
        // once. The deadline is tested after the attempt, so at least one receive is made, and a
        // timeout leaves WSAEWOULDBLOCK for the caller to see.
        if (result != SOCKET_ERROR || WSAGetLastError() != WSAEWOULDBLOCK ||
            std::chrono::steady_clock::now() > deadline)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(SocketReceive, NonBlockingSocketReportsNothingWaitingThenTakesADatagramWithItsSender) {
    // Must come before the receiver: the exact counts at the end include the bind made in
    // BoundSocket's constructor.
    sockets::seam::Scope clean;
    BoundSocket receiver;
    ASSERT_NE(receiver.port, 0);
    std::uint32_t nonBlocking = 1;
    // Without this the first recvfrom would block forever, since nothing has been sent yet.
    ASSERT_EQ(ioctlsocket(receiver.handle, FIONBIO, &nonBlocking), 0);

    char buffer[64];
    EXPECT_EQ(recvfrom(receiver.handle, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    SendTo(receiver.port, "hello");
    sockaddr_in from{};
    ASSERT_EQ(ReceiveWithin(receiver.handle, buffer, sizeof buffer, &from), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), 0x7F000001u);
    EXPECT_NE(ntohs(from.sin_port), 0);

    const sockets::seam::Counters counters = sockets::seam::GetCounters();
    EXPECT_EQ(counters.binds, 1);
    // Attempts that would have blocked are not counted: the one before the send and however many
    // ReceiveWithin needed still leave 1.
    EXPECT_EQ(counters.receives, 1);
}

TEST(SocketReceive, ALongerDatagramIsCutToTheBufferAndReportedAsTooLong) {
    BoundSocket receiver;
    ASSERT_NE(receiver.port, 0);
    std::uint32_t nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(receiver.handle, FIONBIO, &nonBlocking), 0);
    SendTo(receiver.port, "0123456789");

    // Twice the length passed below, and zeroed, so that a write past the fourth byte would show
    // in buffer[4].
    char buffer[8] = {};
    EXPECT_EQ(ReceiveWithin(receiver.handle, buffer, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(buffer[4], '\0');
    // The rest of a cut datagram is gone, as with WinSock.
    EXPECT_EQ(recvfrom(receiver.handle, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST(SocketReceive, ASecondBindToATakenPortFails) {
    BoundSocket first;
    ASSERT_NE(first.port, 0);
    const SOCKET second = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(second, INVALID_SOCKET);
    // The first socket stays open and bound for the whole test, which is what keeps this port
    // taken.
    const sockaddr_in address = LoopbackAddress(first.port);
    EXPECT_EQ(bind(second, AsAddress(address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    closesocket(second);
}

TEST(SocketReceive, ReceiveBufferSizeReadsBackInTheTermsItWasSet) {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    // 65536 bytes, small enough to be granted in full; the exact comparison below depends on that.
    const int modest = 64 * 1024;
    ASSERT_EQ(
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&modest), sizeof modest),
        0);
    int granted = 0;
    int length = sizeof granted;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length), 0);
    EXPECT_EQ(length, static_cast<int>(sizeof granted));
    // Linux doubles the size it is given and reports the doubled figure, so a plain pass-through
    // would read back 131072 here. The library has to give back 65536.
    EXPECT_EQ(granted, modest);

    // Asking for more than the system allows is no failure: it grants what it can.
    const int huge = 1 << 30;
    // 1073741824 bytes; twice that no longer fits in an int.
    ASSERT_EQ(
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&huge), sizeof huge), 0);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length), 0);
    // The limit differs between machines, so the grant is only held between the two requests.
    EXPECT_GE(granted, modest);
    EXPECT_LE(granted, huge);
    closesocket(s);
}

// Every row passes INVALID_SOCKET, yet many expect an error about another argument. That pins the
// order of the checks: arguments first, then the socket. A row expects kNoSocketError only when
// its other arguments are acceptable.
TEST(SocketReceive, RefusedCallsLeaveThePlatformsErrorCode) {
    sockets::seam::Scope clean;
    const sockaddr_in address = LoopbackAddress(9);
    sockaddr_in wrongFamily = address;
    // All else in this address is valid, so only the family can be the reason for the refusal.
    wrongFamily.sin_family = 23;

    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; the two addresses are handed to
        // each row instead, whether it uses them or not.
        int (*call)(const sockaddr_in& address, const sockaddr_in& wrongFamily);
        int error;
    };
    const Case cases[] = {
        {"bind no socket",
         [](const sockaddr_in& a, const sockaddr_in&) {
             return bind(INVALID_SOCKET, AsAddress(a), sizeof a);
         },
         kNoSocketError},
        {"bind short address",
         [](const sockaddr_in& a, const sockaddr_in&) {
             // Half of the 16 bytes that a sockaddr_in takes.
             return bind(INVALID_SOCKET, AsAddress(a), 8);
         },
         winsock::WSAEFAULT},
        {"bind no address",
         [](const sockaddr_in&, const sockaddr_in&) { return bind(INVALID_SOCKET, nullptr, 16); },
         winsock::WSAEFAULT},
        {"bind other family",
         [](const sockaddr_in&, const sockaddr_in& w) {
             return bind(INVALID_SOCKET, AsAddress(w), sizeof w);
         },
         winsock::WSAEAFNOSUPPORT},
        {"receive on no socket",
         [](const sockaddr_in&, const sockaddr_in&) {
             char buffer[4];
             return recvfrom(INVALID_SOCKET, buffer, 4, 0, nullptr, nullptr);
         },
         kNoSocketError},
        {"receive negative length",
         [](const sockaddr_in&, const sockaddr_in&) {
             char buffer[4];
             return recvfrom(INVALID_SOCKET, buffer, -1, 0, nullptr, nullptr);
         },
         winsock::WSAEINVAL},
        {"receive short sender field",
         [](const sockaddr_in&, const sockaddr_in&) {
             char buffer[4];
             sockaddr_in from;
             // Too small for the 16-byte sender address, although the variable behind the pointer
             // is large enough.
             int fromLength = 8;
             return recvfrom(INVALID_SOCKET, buffer, 4, 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
         },
         winsock::WSAEFAULT},
        {"receive sender without length",
         [](const sockaddr_in&, const sockaddr_in&) {
             char buffer[4];
             sockaddr_in from;
             return recvfrom(INVALID_SOCKET, buffer, 4, 0, reinterpret_cast<sockaddr*>(&from),
                             nullptr);
         },
         winsock::WSAEFAULT},
        {"non-blocking on no socket",
         [](const sockaddr_in&, const sockaddr_in&) {
             std::uint32_t on = 1;
             return ioctlsocket(INVALID_SOCKET, FIONBIO, &on);
         },
         kNoSocketError},
        {"unknown ioctl",
         [](const sockaddr_in&, const sockaddr_in&) {
             std::uint32_t on = 1;
             return ioctlsocket(INVALID_SOCKET, 0x4004667F, &on);
         },
         winsock::WSAEINVAL},
        {"ioctl without argument",
         [](const sockaddr_in&, const sockaddr_in&) {
             return ioctlsocket(INVALID_SOCKET, FIONBIO, nullptr);
         },
         winsock::WSAEFAULT},
        {"buffer size of no socket",
         [](const sockaddr_in&, const sockaddr_in&) {
             int size = 0;
             int length = sizeof size;
             return getsockopt(INVALID_SOCKET, SOL_SOCKET, SO_RCVBUF,
                               reinterpret_cast<char*>(&size), &length);
         },
         kNoSocketError},
        {"unknown option read",
         [](const sockaddr_in&, const sockaddr_in&) {
             int size = 0;
             int length = sizeof size;
             // SO_BROADCAST is a genuine socket option, but reading it is not supported here,
             // hence WSAENOPROTOOPT.
             return getsockopt(INVALID_SOCKET, SOL_SOCKET, SO_BROADCAST,
                               reinterpret_cast<char*>(&size), &length);
         },
         winsock::WSAENOPROTOOPT},
        {"option read into a short field",
         [](const sockaddr_in&, const sockaddr_in&) {
             int size = 0;
             // An int needs 4 bytes.
             int length = 2;
             return getsockopt(INVALID_SOCKET, SOL_SOCKET, SO_RCVBUF,
                               reinterpret_cast<char*>(&size), &length);
         },
         winsock::WSAEFAULT},
        {"buffer size set on no socket",
         [](const sockaddr_in&, const sockaddr_in&) {
             const int size = 4096;
             return setsockopt(INVALID_SOCKET, SOL_SOCKET, SO_RCVBUF,
                               reinterpret_cast<const char*>(&size), sizeof size);
         },
         kNoSocketError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(address, wrongFamily), SOCKET_ERROR) << c.what;
        EXPECT_EQ(WSAGetLastError(), c.error) << c.what;
    }
    // Refused calls leave the counters alone, whichever check stopped them.
    EXPECT_EQ(sockets::seam::GetCounters().binds, 0);
    EXPECT_EQ(sockets::seam::GetCounters().receives, 0);
}

TEST(SocketReceive, ByteOrderHelpersAreInversesWithTheNetworkOrderInMemory) {
    const std::uint32_t address = htonl(0x7F000001u);
    unsigned char bytes[4];
    // Copying the bytes out shows their order in memory, which comparing integers would not: a
    // little-endian host holds this value as 0x0100007F.
    std::memcpy(bytes, &address, sizeof bytes);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4),
              (std::vector<unsigned char>{0x7F, 0x00, 0x00, 0x01}));
    // 0 and 0xFFFFFFFF look the same in either order; 0x12345678 has four different bytes, so a
    // partial swap would show.
    for (const std::uint32_t value : {0u, 1u, 0x12345678u, 0xFFFFFFFFu})
        EXPECT_EQ(ntohl(htonl(value)), value);
    for (const std::uint16_t value : {0, 1, 0x1388, 0xFFFF})
        EXPECT_EQ(ntohs(htons(value)), value);
}

TEST(SocketSeam, AFailingBindReportsItsErrorAndCountsNothing) {
    sockets::seam::Scope clean;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    // A host errno value, expected back from WSAGetLastError unchanged.
    sockets::seam::FailBinds(EADDRNOTAVAIL);
    // Port 0 lets the system choose, so the bind after Reset cannot meet a taken port.
    const sockaddr_in address = LoopbackAddress(0);
    EXPECT_EQ(bind(s, AsAddress(address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), EADDRNOTAVAIL);
    EXPECT_EQ(sockets::seam::GetCounters().binds, 0);
    // Lifts the forced failure. The failed attempt left the socket unbound, so the same one can be
    // bound now.
    sockets::seam::Reset();
    EXPECT_EQ(bind(s, AsAddress(address), sizeof address), 0);
    closesocket(s);
}

TEST(SocketSeam, InjectedDatagramsComeInOrderWithoutANetwork) {
    sockets::seam::Scope clean;
    // Has to precede the binds, which would otherwise reach the system and conflict.
    sockets::seam::ReceiveInjected();
    const SOCKET first = socket(AF_INET, SOCK_DGRAM, 0);
    const SOCKET second = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(first, INVALID_SOCKET);
    ASSERT_NE(second, INVALID_SOCKET);
    // No system bind happens: the same address twice is no conflict.
    const sockaddr_in address = LoopbackAddress(5000);
    EXPECT_EQ(bind(first, AsAddress(address), sizeof address), 0);
    EXPECT_EQ(bind(second, AsAddress(address), sizeof address), 0);

    char buffer[16];
    // An empty queue reports WSAEWOULDBLOCK although neither socket was made non-blocking.
    EXPECT_EQ(recvfrom(first, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    sockets::seam::InjectDatagram("one", 3, 0x7F000002u, 4000);
    sockets::seam::InjectDatagram("", 0);
    sockets::seam::InjectDatagram("a longer one", 12);
    EXPECT_EQ(sockets::seam::InjectedWaiting(), 3u);

    sockaddr_in from{};
    int fromLength = sizeof from;
    EXPECT_EQ(
        recvfrom(first, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength),
        3);
    EXPECT_EQ(std::string(buffer, 3), "one");
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), 0x7F000002u);
    EXPECT_EQ(ntohs(from.sin_port), 4000);
    // Both sockets draw from one queue, so the second socket gets the second datagram. It is empty
    // and gives 0, which is a successful receive and not an error.
    EXPECT_EQ(recvfrom(second, buffer, sizeof buffer, 0, nullptr, nullptr), 0);
    // 6 of 12 bytes fit. The remainder is dropped rather than queued, so the next receive finds
    // nothing.
    EXPECT_EQ(recvfrom(first, buffer, 6, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 6), "a long");
    EXPECT_EQ(recvfrom(first, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(sockets::seam::InjectedWaiting(), 0u);

    EXPECT_EQ(recvfrom(INVALID_SOCKET, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), kNoSocketError);
    EXPECT_EQ(bind(INVALID_SOCKET, AsAddress(address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), kNoSocketError);
    // The seam still tells open sockets from closed ones, so a handle that was once valid is
    // refused too.
    const SOCKET closed = socket(AF_INET, SOCK_DGRAM, 0);
    closesocket(closed);
    EXPECT_EQ(recvfrom(closed, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), kNoSocketError);

    const sockets::seam::Counters counters = sockets::seam::GetCounters();
    EXPECT_EQ(counters.binds, 2);
    // The cut datagram counts although its call returned SOCKET_ERROR, because it was taken from
    // the queue; would-block and refused calls do not.
    EXPECT_EQ(counters.receives, 3);
    closesocket(first);
    closesocket(second);
}

} // namespace
} // namespace sockets_tests
