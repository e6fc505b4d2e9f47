/*
 * Gives the tests a loopback sender, encoded OSC messages and a fixture that drives a channel
 * through its linked children. A test calls Listen first, so that the socket is bound before a
 * datagram leaves, then sends, evaluates until the address output's time stamp moves, and reads
 * the outputs last. Each WSAStartup that succeeds is paired with one WSACleanup, by scope or by
 * the sender's lifetime.
 */
#include "CatcherTesting.h"

#include <osc/OscOutboundPacketStream.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "SocketAddress.h"
#include "sockets/WinSock.h"

namespace catcher_tests {

using namespace winsock;
using testing_support::AsAddress;
using testing_support::LoopbackAddress;

namespace {

template <class Write> Bytes Written(Write&& write) {
    char storage[4096];
    osc::OutboundPacketStream stream(storage, sizeof storage);
    write(stream);
    // Size is the number of bytes written so far, so the unused rest of the storage stays out of
    // the result.
    return Bytes(storage, storage + stream.Size());
}

} // namespace

// The socket library started for the length of one scope, as WinSock needs it.
class StartedLibrary {
public:
    StartedLibrary() {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~StartedLibrary() {
        // A failed WSAStartup must not be paired with a WSACleanup.
        if (started)
            WSACleanup();
    }
    StartedLibrary(const StartedLibrary&) = delete;
    StartedLibrary& operator=(const StartedLibrary&) = delete;

private:
    bool started;
};

std::uint16_t FreeLoopbackPort() {
    StartedLibrary library;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("no socket for a port search");
    const std::uint16_t port = testing_support::BindFreeLoopbackPort(s);
    // The port is let go before it is returned, because the Catcher has to bind it itself.
    closesocket(s);
    if (port == 0)
        throw std::runtime_error("no free port found");
    return port;
}

LoopbackSender::LoopbackSender() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("the socket library did not start for the sender");
    handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (handle == INVALID_SOCKET) {
        // The destructor does not run when a constructor throws, so the start-up is given back
        // here.
        WSACleanup();
        throw std::runtime_error("no socket for the sender");
    }
}

LoopbackSender::~LoopbackSender() {
    closesocket(handle);
    WSACleanup();
}

void LoopbackSender::Send(std::uint16_t port, const Bytes& datagram) {
    const sockaddr_in target = LoopbackAddress(port);
    const int sent = sendto(handle, reinterpret_cast<const char*>(datagram.data()),
                            static_cast<int>(datagram.size()), 0, AsAddress(target), sizeof target);
    // A failed assertion leaves Send alone; the calling test runs on.
    ASSERT_EQ(sent, static_cast<int>(datagram.size())) << "error " << WSAGetLastError();
}

Bytes Message(const std::string& address, float value) {
    return Written([&](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage(address.c_str()) << value << osc::EndMessage;
    });
}

Bytes MessageOfInt(const std::string& address, std::int32_t value) {
    return Written([&](osc::OutboundPacketStream& s) {
        // The cast selects the stream's int32 overload, which gives the argument the type tag "i".
        s << osc::BeginMessage(address.c_str()) << static_cast<osc::int32>(value)
          << osc::EndMessage;
    });
}

// Members are initialised in the header's order: the graph before the channels it makes, and the
// port before the channel that holds it.
CatcherTest::CatcherTest()
    : port(FreeLoopbackPort()), catcher(graph.CreateAs<Urk_FloatChannel>("Catcher")),
      localIP(graph.Text("local IP", "127.0.0.1")), localPort(graph.Value("port", port)),
      pattern(graph.Text("pattern", "")), argumentIndex(graph.Value("index", 0)),
      message(graph.Buffer("message")), address(graph.Text("address", nullptr)),
      typeTags(graph.Text("type tags", nullptr)) {
    // The first number is the Catcher's slot: 0 to 3 are inputs, 4 to 6 outputs.
    catcher.LinkChild(0, &localIP);
    catcher.LinkChild(1, &localPort);
    catcher.LinkChild(2, &pattern);
    catcher.LinkChild(3, &argumentIndex);
    catcher.LinkChild(4, &message);
    catcher.LinkChild(5, &address);
    catcher.LinkChild(6, &typeTags);
}

bool CatcherTest::Listen() {
    // Drops the notices of the Catcher's creation, so that the listening notice can be the first
    // one.
    graph.sink.Clear();
    Evaluate();
    const auto notices = graph.sink.Of(lattice::Sink::Notice);
    return !notices.empty() &&
           notices.front() == testing_support::Notice("Catcher: listening on ",
                                                      "127.0.0.1:" + std::to_string(port));
}

bool CatcherTest::EvaluateUntilMatch(std::chrono::milliseconds within) {
    // Read before the first evaluation, so a match taken earlier does not count as new.
    const std::uint32_t before = address.GetTimeStamp();
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        Evaluate();
        if (address.GetTimeStamp() != before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

Bytes CatcherTest::LastMessage() {
    const auto* bytes = static_cast<const unsigned char*>(message.GetBufferData());
    return bytes != nullptr ? Bytes(bytes, bytes + message.GetBufferSize()) : Bytes{};
}

std::string CatcherTest::LastAddress() {
    const char* text = address.GetText();
    // A std::string must not be built from a null pointer, so an output without text reads as
    // empty.
    return text != nullptr ? text : "";
}

std::string CatcherTest::LastTypeTags() {
    const char* text = typeTags.GetText();
    return text != nullptr ? text : "";
}

} // namespace catcher_tests
