#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "HostGraph.h"
#include "lattice/Channel.h"
#include "lattice/DataChannels.h"
#include "sockets/SocketSeam.h"

namespace catcher_tests {

using Bytes = std::vector<unsigned char>;

// A UDP port on 127.0.0.1 that was free a moment ago (bound, then let go).
std::uint16_t FreeLoopbackPort();

// Sends datagrams to 127.0.0.1 from a socket of the socket library.
class LoopbackSender {
public:
    LoopbackSender();
    ~LoopbackSender();
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;
    void Send(std::uint16_t port, const Bytes& datagram);

private:
    std::uintptr_t handle;
};

// OSC datagrams written with oscpack, the encoder the Quipu module uses.
Bytes Message(const std::string& address, float value);
Bytes MessageOfInt(const std::string& address, std::int32_t value);

// A Catcher in a fake host graph, with every slot linked: its local address "127.0.0.1", a port
// found free, a pattern (empty: every address), an argument index 0, and the three outputs.
class CatcherTest : public ::testing::Test {
protected:
    CatcherTest();

    // Evaluates once, and so binds; false when the Catcher did not say it listens.
    bool Listen();
    // Evaluates until a new match comes (the address output's stamp moves) or `within` passes;
    // false when none came. Loopback delivers at once: a short wait shows that nothing matched.
    bool EvaluateUntilMatch(std::chrono::milliseconds within = std::chrono::seconds(2));
    bool NoMatchComes() { return !EvaluateUntilMatch(std::chrono::milliseconds(100)); }
    float Evaluate() { return catcher.GetFloat(); }
    Bytes LastMessage();
    std::string LastAddress();
    std::string LastTypeTags();

    sockets::seam::Scope seam;
    testing_support::HostGraph graph;
    std::uint16_t port;
    Urk_FloatChannel& catcher;
    Urk_TextChannel& localIP;
    Urk_FloatChannel& localPort;
    Urk_TextChannel& pattern;
    Urk_FloatChannel& argumentIndex;
    Urk_BufferChannel& message;
    Urk_TextChannel& address;
    Urk_TextChannel& typeTags;
    LoopbackSender sender;
};

} // namespace catcher_tests
