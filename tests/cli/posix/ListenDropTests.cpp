// End-to-end: listen's count of what the kernel dropped for a full receive buffer. Linux stamps
// its count on each datagram it queues (SO_RXQ_OVFL); WinSock counts no drops and listen says
// nothing of them there, so this file is built for POSIX only.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "ProgramRun.h"

namespace {

using namespace cli_test;
using testing_support::OscPacket;
using Bytes = std::vector<unsigned char>;

// A burst as fast as the sender goes: what the socket could not hold is counted, so nothing is
// lost without a word. The kernel stamps its count on each datagram it queues, so a last
// datagram, sent until one arrives, brings the count past the whole burst.
TEST(ListenBurst, EveryDatagramOfABurstIsReceivedOrCountedAsDropped) {
    Listener listen({"--timeout", "3"});
    ASSERT_NE(listen.Port(), 0);
    Result burst = RunProgram({"send", "-t", listen.Target(), "-c", "100000", "-q", "/burst"}, 120);
    ASSERT_EQ(burst.exitCode, 0) << burst.err;
    const Bytes last = OscPacket().Str("/last").Str(",").bytes;
    int lastSent = 0;
    for (bool seen = false; !seen && lastSent < 100; seen = listen.Printed("/last ,", 0.2)) {
        listen.Send(last);
        ++lastSent;
    }
    Result heard = listen.Finish();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    std::size_t burstLines = 0;
    for (const std::string& line : Lines(heard.out))
        burstLines += line == "/burst ," ? 1 : 0;
    const std::size_t at = heard.err.find("datagrams, ");
    ASSERT_NE(at, std::string::npos) << heard.err;
    const unsigned long long dropped = std::stoull(heard.err.substr(at + 11));
    EXPECT_TRUE(Contains(heard.err, " dropped by the kernel")) << heard.err;
    EXPECT_GE(burstLines + dropped, 100000u) << heard.err;
    EXPECT_LE(burstLines + dropped, 100000u + static_cast<unsigned>(lastSent)) << heard.err;
}

} // namespace
