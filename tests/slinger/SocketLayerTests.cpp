/*
 * Exercises the Winsock-style socket calls directly, without a sender or a host. The tests cover
 * byte order, start-up, refused calls, captured sends and one real datagram over loopback. Those
 * that touch sockets or start-up first create a seam Scope, then compare return values, the last
 * error and the seam's counters. The last error is read straight after the call it belongs to,
 * since a later call may replace it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "LoopbackReceiver.h"
#include "SocketAddress.h"
#include "sockets/SocketSeam.h"
#include "sockets/WinSock.h"

namespace slinger_tests {
namespace {

using namespace winsock;
using testing_support::AsAddress;
using testing_support::LoopbackAddress;

// Copies the value as it lies in memory, so the comparison sees the byte order itself and not the
// integer, which would differ between machines.
std::vector<unsigned char> MemoryBytes(const void* value, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(value);
    return {bytes, bytes + size};
}

TEST(SocketLayer, AddressesAndPortsComeOutInNetworkByteOrder) {
    struct Case {
        const char* text;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"127.0.0.1", {0x7F, 0x00, 0x00, 0x01}},
        {"10.1.2.3", {0x0A, 0x01, 0x02, 0x03}},
        {"255.255.255.255", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"no.such.host", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"", {0xFF, 0xFF, 0xFF, 0xFF}},
        {nullptr, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        const std::uint32_t address = inet_addr(c.text);
        // Null is replaced by a word for the failure message, as a null char pointer must not be
        // streamed.
        EXPECT_EQ(MemoryBytes(&address, sizeof address), c.bytes) << (c.text ? c.text : "null");
    }
    // 0x1388 must lie in memory as 13 88; a little-endian machine would store the unconverted
    // number as 88 13.
    const std::uint16_t port = htons(0x1388);
    EXPECT_EQ(MemoryBytes(&port, sizeof port), (std::vector<unsigned char>{0x13, 0x88}));
}

TEST(SocketLayer, StartUpReportsVersionTwoTwoAndRefusesNoRecord) {
    sockets::seam::Scope clean;
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(data.wHighVersion, 0x0202);
    EXPECT_EQ(WSACleanup(), 0);
    // A null record is refused through the return value, and the counters below show that it does
    // not count as a start-up.
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), winsock::WSAEFAULT);

    // The two arguments differ so that the test can tell them apart: the first is what WSAStartup
    // returns, the second what WSAGetLastError reports.
    sockets::seam::FailStartups(10091, winsock::WSAENETDOWN);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 10091);
    EXPECT_EQ(WSAGetLastError(), winsock::WSAENETDOWN);
    const sockets::seam::Counters counters = sockets::seam::GetCounters();
    // Three start-ups were tried, but only the first succeeded, so one is counted, matched by the
    // one clean-up.
    EXPECT_EQ(counters.startups, 1);
    EXPECT_EQ(counters.cleanups, 1);
}

TEST(SocketLayer, RefusedCallsLeaveThePlatformsErrorCode) {
    sockets::seam::Scope clean;
    const sockaddr_in target = LoopbackAddress(9);
    const sockaddr* to = AsAddress(target);
    const int yes = 1;
    const char* option = reinterpret_cast<const char*>(&yes);

    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer; the address
        // and the option value reach them as arguments.
        int (*call)(const sockaddr*, const char*);
        int error;
    };
    // Every row uses an invalid socket, yet the last three expect other errors. This pins the
    // order of the checks: the option, the address length and the data length are judged before
    // the handle. An address length of 8 gives WSAEFAULT, while 16 with a valid data length gets
    // as far as kNoSocketError.
    const Case cases[] = {
        {"send on no socket",
         [](const sockaddr* to, const char*) { return sendto(INVALID_SOCKET, "x", 1, 0, to, 16); },
         kNoSocketError},
        {"close no socket",
         [](const sockaddr*, const char*) { return closesocket(INVALID_SOCKET); }, kNoSocketError},
        {"broadcast on no socket",
         [](const sockaddr*, const char* option) {
             return setsockopt(INVALID_SOCKET, SOL_SOCKET, SO_BROADCAST, option, sizeof(int));
         },
         kNoSocketError},
        {"unknown option",
         [](const sockaddr*, const char* option) {
             return setsockopt(INVALID_SOCKET, SOL_SOCKET, 0x0004, option, sizeof(int));
         },
         winsock::WSAENOPROTOOPT},
        {"short address",
         [](const sockaddr* to, const char*) { return sendto(INVALID_SOCKET, "x", 1, 0, to, 8); },
         winsock::WSAEFAULT},
        {"negative length",
         [](const sockaddr* to, const char*) { return sendto(INVALID_SOCKET, "x", -1, 0, to, 16); },
         winsock::WSAEINVAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(to, option), SOCKET_ERROR) << c.what;
        EXPECT_EQ(WSAGetLastError(), c.error) << c.what;
    }
    // Kept out of the table because socket reports failure as INVALID_SOCKET, not as SOCKET_ERROR.
    EXPECT_EQ(socket(23, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), winsock::WSAEAFNOSUPPORT);
}

// A captured send on a handle that is no open socket fails as the uncaptured one does, with the
// system's own error, and is neither recorded nor counted.
TEST(SocketLayer, CapturedSendOnNoSocketFailsAsTheSystemsOwnSend) {
    sockets::seam::Scope clean;
    const sockaddr_in target = LoopbackAddress(9);
    const sockaddr* to = AsAddress(target);
    // Opened and closed at once to get a number that was valid but no longer names a socket.
    // Opening another socket before the loop could reuse the number and spoil the case.
    const SOCKET closed = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(closed, INVALID_SOCKET);
    ASSERT_EQ(closesocket(closed), 0);

    struct Case {
        const char* what;
        SOCKET handle;
    };
    const Case cases[] = {{"no socket", INVALID_SOCKET}, {"a closed socket", closed}};
    for (const Case& c : cases) {
        // The second pass depends on this: its first send must again run uncaptured, although the
        // first pass turned capturing on.
        sockets::seam::Reset();
        EXPECT_EQ(sendto(c.handle, "x", 1, 0, to, sizeof target), SOCKET_ERROR) << c.what;
        // Saved now because the captured send below sets the last error again, and the two must
        // match.
        const int systemError = WSAGetLastError();
        EXPECT_EQ(systemError, kNoSocketError) << c.what;

        sockets::seam::CaptureSends();
        EXPECT_EQ(sendto(c.handle, "x", 1, 0, to, sizeof target), SOCKET_ERROR) << c.what;
        EXPECT_EQ(WSAGetLastError(), systemError) << c.what;
        EXPECT_TRUE(sockets::seam::CapturedSends().empty()) << c.what;
        EXPECT_EQ(sockets::seam::GetCounters().sends, 0) << c.what;
    }
}

TEST(SocketLayer, DatagramReachesALoopbackReceiverAndIsCounted) {
    sockets::seam::Scope clean;
    testing_support::LoopbackReceiver receiver;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    const sockaddr_in target = LoopbackAddress(receiver.Port());
    EXPECT_EQ(sendto(s, "ping", 4, 0, AsAddress(target), sizeof target), 4);
    // If nothing arrives, the empty fallback makes the comparison fail instead of throwing on a
    // missing value.
    EXPECT_EQ(receiver.Receive().value_or(std::vector<unsigned char>{}),
              (std::vector<unsigned char>{'p', 'i', 'n', 'g'}));
    EXPECT_EQ(closesocket(s), 0);
    // The second close must fail and leave the count of closed sockets at 1, as checked below.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), kNoSocketError);
    const sockets::seam::Counters counters = sockets::seam::GetCounters();
    EXPECT_EQ(counters.socketsOpened, 1);
    EXPECT_EQ(counters.socketsClosed, 1);
    EXPECT_EQ(counters.sends, 1);
}

} // namespace
} // namespace slinger_tests
