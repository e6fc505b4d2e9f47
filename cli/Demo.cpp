#include <cstring>
#include <vector>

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
    target.port = receiver.Port();
    std::unique_ptr<OscGraph> graph =
        OscGraph::Build(pluginDir, demo.address, arguments, target, error);
    if (graph == nullptr) {
        std::fprintf(err, "lattice demo: %s\n", error.c_str());
        return false;
    }
    Outcome outcome = graph->Evaluate();
    if (!outcome.Succeeded()) {
        std::fprintf(out, "sent      %s: failed (encoder %g, sender %g)\n", demo.address,
                     static_cast<double>(outcome.size), static_cast<double>(outcome.sent));
        return false;
    }
    const auto* sent = static_cast<const unsigned char*>(graph->MessageData());
    const std::size_t sentSize = static_cast<std::size_t>(graph->MessageSize());
    std::fprintf(out, "sent      %s\n", Line(sent, sentSize).c_str());

    alignas(8) static unsigned char datagram[UdpReceiver::kMaxDatagram];
    std::size_t size = 0;
    UdpReceiver::Wait wait =
        receiver.Receive(datagram, sizeof datagram, size, kReceiveTimeoutMs, error);
    if (wait != UdpReceiver::Wait::Datagram) {
        std::fprintf(out, "received  nothing within %d ms\n", kReceiveTimeoutMs);
        return false;
    }
    const std::string line = Line(datagram, size);
    const bool exact = size == sentSize && std::memcmp(datagram, sent, size) == 0;
    std::fprintf(out, "received  %s\n          %zu bytes, %s\n", line.c_str(), size,
                 exact ? "byte-exact" : "DIFFERENT from what was sent");
    return exact;
}

} // namespace

int RunDemo(const std::string& pluginDir, std::FILE* out, std::FILE* err) {
    std::string error;
    // Each message builds its graph anew; a missing module is said once, before any of them.
    for (const char* type : {"Quipu", "Slinger"})
        if (LoadNamedModule(pluginDir, type, error) == nullptr) {
            std::fprintf(err, "lattice demo: %s\n", error.c_str());
            return kFailure;
        }
    UdpReceiver receiver;
    if (!receiver.Bind(0, error)) {
        std::fprintf(err, "lattice demo: %s\n", error.c_str());
        return kFailure;
    }
    std::fprintf(out, "demo: Quipu encodes, Slinger sends to 127.0.0.1:%u, this process receives\n",
                 static_cast<unsigned>(receiver.Port()));
    std::size_t exact = 0;
    for (const DemoMessage& demo : DemoMessages()) {
        if (SendAndCompare(pluginDir, demo, receiver, out, err))
            ++exact;
        std::fflush(out);
    }
    const std::size_t total = DemoMessages().size();
    std::fprintf(out, "demo: %zu of %zu messages arrived byte-exact\n", exact, total);
    return exact == total ? kSuccess : kFailure;
}

} // namespace cli
