/*
 * Sends a fixed list of messages over loopback and checks what comes back, in two stages. The
 * first receives each datagram on a plain UDP socket and compares it with the encoder's bytes; the
 * second sends the same list to a Catcher and also compares the numbers it extracts. Both stages
 * use one port, so the socket must be closed before the Catcher binds. A message that fails does
 * not stop the ones after it, and success needs every message to pass both stages.
 */
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "cli/CatchGraph.h"
#include "cli/Commands.h"
#include "cli/Plugins.h"
#include "cli/UdpReceiver.h"
#include "writers/Text.h"

namespace cli {

namespace {

// The messages the demo sends, in the argument forms `send` takes.
struct DemoMessage {
    const char* address;
    std::vector<const char*> words;
};

// The words go through ParseOscArgument and its result is dereferenced unchecked, so each entry
// added here must be a form that it accepts.
const std::vector<DemoMessage>& DemoMessages() {
    static const std::vector<DemoMessage> messages = {
        {"/demo/floats", {"1.5", "-0.25", "3.14159"}},
        {"/demo/int", {"i:42"}},
        {"/demo/string", {"s:hello, lattice"}},
        {"/demo/vector", {"v:1,2,3"}},
        {"/demo/ping", {}},
        {"/demo/mixed", {"440", "i:-7", "s:A4", "v:0.5,0,-1"}},
    };
    return messages;
}

constexpr int kReceiveTimeoutMs = 2000;

// The text line of one datagram (the first, for a bundle), without its newline.
std::string Line(const void* data, std::size_t size) {
    writers::Arrival arrival;
    arrival.data = data;
    arrival.size = size;
    std::string lines;
    writers::WriteText(arrival, {}, lines);
    // When there is no newline, find gives npos and substr returns the whole text.
    return lines.substr(0, lines.find('\n'));
}

// Sends one message and checks that the receiver got exactly the encoder's bytes.
bool SendAndCompare(const std::string& pluginDir, const DemoMessage& demo, UdpReceiver& receiver,
                    std::FILE* out, std::FILE* err) {
    std::string error;
    std::vector<OscArgument> arguments;
    for (const char* word : demo.words)
        arguments.push_back(*ParseOscArgument(word, error));
    Target target;
    // The host stays at Target's default; only the port is set, to the one the receiver bound.
    target.port = receiver.Port();
    std::unique_ptr<OscGraph> graph =
        OscGraph::Build(pluginDir, demo.address, arguments, target, error);
    if (graph == nullptr) {
        std::fprintf(err, "lattice demo: %s\n", error.c_str());
        return false;
    }
    // The receiver is already bound, so the datagram waits in its socket until Receive is called
    // below and one thread can do both.
    Outcome outcome = graph->Evaluate();
    if (!outcome.Succeeded()) {
        std::fprintf(out, "sent      %s: failed (encoder %g, sender %g)\n", demo.address,
                     static_cast<double>(outcome.size), static_cast<double>(outcome.sent));
        return false;
    }
    // The bytes belong to the graph, which stays alive to the end of this function, past the
    // comparison below.
    const auto* sent = static_cast<const unsigned char*>(graph->MessageData());
    const std::size_t sentSize = static_cast<std::size_t>(graph->MessageSize());
    std::fprintf(out, "sent      %s\n", Line(sent, sentSize).c_str());

    // Being static keeps a buffer of the largest datagram size off the stack; it also means that
    // calls share it and must not overlap.
    alignas(8) static unsigned char datagram[UdpReceiver::kMaxDatagram];
    std::size_t size = 0;
    UdpReceiver::Wait wait =
        receiver.Receive(datagram, sizeof datagram, size, kReceiveTimeoutMs, error);
    if (wait != UdpReceiver::Wait::Datagram) {
        std::fprintf(out, "received  nothing within %d ms\n", kReceiveTimeoutMs);
        return false;
    }
    const std::string line = Line(datagram, size);
    // The sizes are compared first, so memcmp runs only when both sides hold `size` bytes.
    const bool exact = size == sentSize && std::memcmp(datagram, sent, size) == 0;
    std::fprintf(out, "received  %s\n          %zu bytes, %s\n", line.c_str(), size,
                 exact ? "byte-exact" : "DIFFERENT from what was sent");
    return exact;
}

// One argument position of a message as the encoder writes it, and the value a Catcher must give
// for it: a float or an int as a float, nothing for a string.
struct Position {
    bool numeric;
    float value;
};

// Flattens the words into argument positions, because a vector takes one position for each of its
// numbers. "/demo/mixed" has four words but six positions: 440, -7, the string, 0.5, 0 and -1, so
// index 3 is the vector's first number. A string still takes a place, or the indices after it
// would be off by one.
std::vector<Position> PositionsOf(const DemoMessage& demo) {
    std::vector<Position> positions;
    std::string error;
    for (const char* word : demo.words) {
        const OscArgument argument = *ParseOscArgument(word, error);
        switch (argument.kind) {
        case OscArgument::Kind::Float:
            positions.push_back({true, argument.values[0]});
            break;
        case OscArgument::Kind::Int:
            positions.push_back({true, static_cast<float>(argument.intValue)});
            break;
        case OscArgument::Kind::String:
            positions.push_back({false, 0.0f});
            break;
        case OscArgument::Kind::Vector:
            for (float value : argument.values)
                positions.push_back({true, value});
            break;
        }
    }
    return positions;
}

// Evaluates the Catcher, at most kReceiveTimeoutMs, until a new match comes.
bool CatchNext(CatchGraph& catcher) {
    // A steady clock keeps the limit right even if the system time is set during the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiveTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (catcher.Evaluate())
            return true;
        // The short sleep keeps the wait from taking a whole processor core while nothing has
        // come.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Sends the message once for each argument position, the Catcher's argument index set to it, and
// checks that every message arrives whole and every number comes out as the value it went in as.
bool SendAndCatch(const std::string& pluginDir, const DemoMessage& demo, CatchGraph& catcher,
                  std::uint16_t port, std::FILE* out, std::FILE* err) {
    std::string error;
    std::vector<OscArgument> arguments;
    for (const char* word : demo.words)
        arguments.push_back(*ParseOscArgument(word, error));
    Target target;
    target.port = port;
    // One graph serves all rounds: the message stays the same and only the Catcher's index changes
    // between sends.
    std::unique_ptr<OscGraph> graph =
        OscGraph::Build(pluginDir, demo.address, arguments, target, error);
    if (graph == nullptr) {
        std::fprintf(err, "lattice demo: %s\n", error.c_str());
        return false;
    }
    const std::vector<Position> positions = PositionsOf(demo);
    std::string values;
    bool same = true;
    // A message without arguments, such as "/demo/ping", still gets one round so that its bytes
    // are checked. Over the whole list the rounds come to 3 + 1 + 1 + 3 + 1 + 6 = 15 sends.
    const std::size_t rounds = positions.empty() ? 1 : positions.size();
    for (std::size_t i = 0; i < rounds; ++i) {
        // The index is set before the send, so that the evaluation that takes in the message
        // already picks this round's argument.
        catcher.SetIndex(static_cast<std::int32_t>(i));
        if (!graph->Evaluate().Succeeded()) {
            std::fprintf(out, "caught    %s: the send failed\n", demo.address);
            return false;
        }
        if (!CatchNext(catcher)) {
            std::fprintf(out, "caught    %s: nothing within %d ms\n", demo.address,
                         kReceiveTimeoutMs);
            return false;
        }
        // The size test comes before memcmp, which keeps the comparison within both buffers. Once
        // `same` is false it stays false, but the remaining rounds still run and their values are
        // still printed.
        same = same && catcher.MessageSize() == graph->MessageSize() &&
               std::memcmp(catcher.MessageData(), graph->MessageData(),
                           static_cast<std::size_t>(graph->MessageSize())) == 0;
        // A string, or a message without arguments, has no number to compare, so the round ends
        // with the byte check.
        if (positions.empty() || !positions[i].numeric)
            continue;
        const float value = catcher.Value();
        // The bits are compared, which is stricter than ==: a zero that came back with its sign
        // changed would count as different.
        same = same && std::memcmp(&value, &positions[i].value, sizeof value) == 0;
        values += ' ';
        writers::AppendFloat(values, value);
    }
    std::fprintf(out, "caught    %s \u2192%s\n          %s\n", demo.address,
                 values.empty() ? " (no numbers)" : values.c_str(),
                 !same            ? "DIFFERENT from what was sent"
                 : values.empty() ? "byte-exact"
                                  : "byte-exact, values as sent");
    return same;
}

} // namespace

// Returns kFailure at once when a module, the socket or the Catcher cannot be set up; failed
// messages are only counted, and decide the exit code at the end.
int RunDemo(const std::string& pluginDir, std::FILE* out, std::FILE* err) {
    std::string error;
    // Each message builds its graph anew; a missing module is said once, before any of them.
    for (const char* type : {"Quipu", "Slinger", "Catcher"})
        if (LoadNamedModule(pluginDir, type, error) == nullptr) {
            std::fprintf(err, "lattice demo: %s\n", error.c_str());
            return kFailure;
        }
    const std::size_t total = DemoMessages().size();
    std::size_t exact = 0;
    std::uint16_t port = 0;
    {
        UdpReceiver receiver;
        // Port 0 lets the system pick a free port, which is then read back with Port().
        if (!receiver.Bind(0, error)) {
            std::fprintf(err, "lattice demo: %s\n", error.c_str());
            return kFailure;
        }
        // Copied out of the block because the receiver is destroyed at its end, while the Catcher
        // stage still needs the number.
        port = receiver.Port();
        std::fprintf(out,
                     "demo: Quipu encodes, Slinger sends to 127.0.0.1:%u, this process receives\n",
                     static_cast<unsigned>(port));
        for (const DemoMessage& demo : DemoMessages()) {
            if (SendAndCompare(pluginDir, demo, receiver, out, err))
                ++exact;
            std::fflush(out);
        }
        std::fprintf(out, "demo: %zu of %zu messages arrived byte-exact\n", exact, total);
    }

    // The last step: the same messages through Slinger into a Catcher in this process, on the
    // port the receiver has just let go.
    CatchSettings settings;
    // The other settings keep their defaults: loopback, an empty pattern that lets every demo
    // address through, and index 0, which SendAndCatch replaces before each send.
    settings.port = port;
    // This one Catcher stays bound for the whole list, whereas each message builds a sending graph
    // of its own.
    std::unique_ptr<CatchGraph> catcher = CatchGraph::Build(pluginDir, settings, error);
    if (catcher == nullptr) {
        std::fprintf(err, "lattice demo: %s\n", error.c_str());
        return kFailure;
    }
    std::fprintf(out, "demo: Slinger sends to a Catcher on 127.0.0.1:%u in this process\n",
                 static_cast<unsigned>(port));
    std::size_t caught = 0;
    for (const DemoMessage& demo : DemoMessages()) {
        if (SendAndCatch(pluginDir, demo, *catcher, port, out, err))
            ++caught;
        std::fflush(out);
    }
    std::fprintf(out, "demo: %zu of %zu messages came out of Catcher as they went in\n", caught,
                 total);
    // Both counts must reach the full 6; a message that passes only one stage makes the demo fail.
    return exact == total && caught == total ? kSuccess : kFailure;
}

} // namespace cli
