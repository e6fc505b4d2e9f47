// Linked into the test programs that call the socket library's names themselves: starts the
// library once for the whole program, as every WinSock user must before its first socket (POSIX
// sockets need no start-up, WinSock refuses every call without one), and ends it at the end.
// The seam's counters and journal are reset by each test, so this start-up is in none of them.
#include <gtest/gtest.h>

#include "sockets/WinSock.h"

namespace {

class SocketLibrary : public ::testing::Environment {
public:
    void SetUp() override {
        winsock::WSADATA data;
        ASSERT_EQ(winsock::WSAStartup(winsock::MAKEWORD(2, 2), &data), 0);
        started = true;
    }
    void TearDown() override {
        if (started)
            winsock::WSACleanup();
    }

private:
    bool started = false;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SocketLibrary);

} // namespace
