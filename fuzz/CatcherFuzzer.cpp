// Reads each input as a handful of datagrams and the settings of one Catcher channel (its
// pattern, argument index, local address and port), hands the datagrams to the channel through
// the socket seam (no network: binds and receives are the seam's), evaluates it, and checks
// beyond what the sanitizers see:
//  - no exception leaves GetFloat;
//  - with a usable local address every datagram is taken; with none, none is;
//  - the malformed ones (those the decoder refuses) are counted in one diagnostic;
//  - the outputs hold the last message whose address matches the pattern, byte for byte, with its
//    address and type tags, and are left alone (their stamps unmoved) when none matches;
//  - the value is that message's argument at the index converted as the channel promises, and
//    stays as it was otherwise.
// The datagrams are raw bytes, or OSC messages and bundles built from the input with sizes and
// tags that may lie.

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "catcher/AddressPattern.h"
#include "decoder/Datagram.h"
#include "lattice/Channel.h"
#include "lattice/DataChannels.h"
#include "lattice/Engine.h"
#include "lattice/ModuleLoader.h"
#include "sockets/SocketSeam.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::OscPacket;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "catcher_fuzzer: %s\n", what.c_str());
    std::abort();
}

class DiagnosticLog : public lattice::SinkObserver {
public:
    void OnMessage(const lattice::SinkMessage& message) override {
        if (message.sink == lattice::Sink::Diagnostic)
            texts.emplace_back(message.text != nullptr ? message.text : "");
    }
    std::vector<std::string> texts;
};

// Everything that outlives one input: the module, and one channel with its children, so that
// state carried from input to input (the value, the socket, what was noticed) is fuzzed too.
struct Process {
    Engine engine;
    DiagnosticLog log;
    std::unique_ptr<lattice::Module> module;
    Urk_FloatChannel* catcher = nullptr;
    Urk_TextChannel localIP;
    Urk_FloatChannel localPort;
    Urk_TextChannel pattern;
    Urk_FloatChannel argumentIndex;
    Urk_BufferChannel message;
    Urk_TextChannel address;
    Urk_TextChannel typeTags;
    float value = 0.0f;
};
Process* process = nullptr;

// --- Building datagrams --------------------------------------------------------------------

Bytes MessageFrom(FuzzedDataProvider& in) {
    static const char* const kAddresses[] = {"/a", "/a/b", "/synth/freq", "/x/1", "/x/22", "/"};
    OscPacket out;
    out.Str(in.ConsumeBool() ? std::string(in.PickValueInArray(kAddresses))
                             : "/" + in.ConsumeRandomLengthString(24));
    static const char kTags[] = "ifsbhtdcrmTFNI[]S";
    std::string tags = ",";
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n)
        tags += in.ConsumeBool() ? kTags[in.ConsumeIntegralInRange<int>(0, sizeof kTags - 2)]
                                 : static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
    out.Str(tags);
    for (std::size_t t = 1; t < tags.size(); ++t) {
        switch (tags[t]) {
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        case 'm':
            out.Int(in.ConsumeIntegral<std::uint32_t>());
            break;
        case 'h':
        case 't':
        case 'd':
            out.Int(in.ConsumeIntegral<std::uint32_t>());
            out.Int(in.ConsumeIntegral<std::uint32_t>());
            break;
        case 's':
        case 'S':
            out.Str(in.ConsumeRandomLengthString(16));
            break;
        case 'b': {
            const std::string blob = in.ConsumeRandomLengthString(16);
            // The size may lie.
            out.Int(in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>()
                                     : static_cast<std::uint32_t>(blob.size()));
            out.Raw(Bytes(blob.begin(), blob.end())).Pad();
            break;
        }
        default:
            break;
        }
    }
    return out.bytes;
}

Bytes BundleFrom(FuzzedDataProvider& in, int depth) {
    OscPacket out;
    out.Str("#bundle");
    out.Int(in.ConsumeIntegral<std::uint32_t>());
    out.Int(in.ConsumeIntegral<std::uint32_t>());
    for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        const Bytes element = depth < 18 && in.ConsumeIntegralInRange(0, 3) == 0
                                  ? BundleFrom(in, depth + 1)
                                  : MessageFrom(in);
        // The size may lie.
        out.Int(in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegral<std::uint32_t>()
                                                      : static_cast<std::uint32_t>(element.size()));
        out.Raw(element);
    }
    return out.bytes;
}

Bytes DatagramFrom(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<std::size_t>(0, 512));
    case 1:
        return MessageFrom(in);
    default:
        return BundleFrom(in, 0);
    }
}

// --- What the channel must have made of them -----------------------------------------------

bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The value a matching message gives, or `held` when its argument at the index is no number.
float ValueOf(const decoder::Message& message, int index, float held) {
    decoder::Argument argument{};
    if (index < 0 || !message.ArgumentAt(static_cast<std::size_t>(index), argument))
        return held;
    switch (argument.tag) {
    case 'f':
        return argument.float32;
    case 'i':
        return static_cast<float>(argument.int32);
    case 'h':
        return static_cast<float>(argument.int64);
    case 'd':
        if (std::isnan(argument.float64))
            return NAN;
        if (std::fabs(argument.float64) > FLT_MAX)
            return argument.float64 > 0 ? INFINITY : -INFINITY;
        return static_cast<float>(argument.float64);
    case 'T':
        return 1.0f;
    case 'F':
        return 0.0f;
    default:
        return held;
    }
}

std::string TextOf(Urk_TextChannel& channel) {
    const char* text = channel.GetText();
    return text != nullptr ? text : "";
}

void Evaluate(FuzzedDataProvider& in) {
    Process& p = *process;
    // Binds never reach the system here: the seam takes injected datagrams for every evaluation
    // (below), so "0.0.0.0" exercises the any-address path without opening a port.
    static const char* const kLocalIPs[] = {"127.0.0.1", "127.0.0.2", "0.0.0.0", "no address"};
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        p.localIP.SetText(in.PickValueInArray(kLocalIPs));
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        p.localPort.SetFloat(static_cast<float>(in.ConsumeIntegralInRange(5000, 5003)));
    static const char* const kPatterns[] = {"",         "/a",           "/a/*", "/*",
                                            "/x/[0-9]", "/{a,synth}/*", "/?",   "/[!a]*"};
    const std::string pattern = in.ConsumeBool() ? std::string(in.PickValueInArray(kPatterns))
                                                 : in.ConsumeRandomLengthString(24);
    p.pattern.SetText(pattern.c_str());
    const int index = in.ConsumeIntegralInRange(-1, 8);
    p.argumentIndex.SetFloat(static_cast<float>(index));

    std::vector<Bytes> datagrams;
    for (int n = in.ConsumeIntegralInRange(1, 8); n > 0 && in.remaining_bytes() > 0; --n)
        datagrams.push_back(DatagramFrom(in));

    sockets::seam::Reset();
    sockets::seam::ReceiveInjected();
    for (const Bytes& datagram : datagrams)
        sockets::seam::InjectDatagram(datagram.data(), datagram.size());

    const std::uint32_t stamps[] = {p.message.GetTimeStamp(), p.address.GetTimeStamp(),
                                    p.typeTags.GetTimeStamp()};
    p.log.texts.clear();
    float value;
    try {
        value = p.catcher->GetFloat();
    } catch (...) {
        Fail("an exception left GetFloat");
    }

    // The pattern as the channel read it: the text up to its first NUL.
    const std::string_view seen(pattern.c_str());
    const bool usable = TextOf(p.localIP) != "no address";
    if (!usable) {
        if (sockets::seam::InjectedWaiting() != datagrams.size())
            Fail("a datagram was taken without a usable local address");
        if (!SameFloat(value, p.value))
            Fail("the value moved without a socket");
        return;
    }
    if (sockets::seam::InjectedWaiting() != 0)
        Fail("a datagram was left waiting");

    int malformed = 0;
    const Bytes* matchDatagram = nullptr;
    decoder::Message match;
    for (const Bytes& datagram : datagrams) {
        const char* reason = decoder::Decode(
            datagram.data(), datagram.size(),
            [&](const decoder::Message& message, const decoder::MessageContext&) {
                if (seen.empty() || catcher::MatchAddress(seen, message.Address())) {
                    match = message;
                    matchDatagram = &datagram;
                }
            });
        malformed += reason != nullptr ? 1 : 0;
    }

    std::string said;
    if (malformed > 0)
        said = "Catcher: " + std::to_string(malformed) + " malformed datagram" +
               (malformed == 1 ? "" : "s") + " ignored";
    bool found = said.empty();
    for (const std::string& text : p.log.texts) {
        if (text.find("malformed") != std::string::npos && text != said)
            Fail("unexpected malformed count: " + text + ", expected " + said);
        found = found || text == said;
    }
    if (!found)
        Fail("no diagnostic said: " + said);

    if (matchDatagram == nullptr) {
        if (p.message.GetTimeStamp() != stamps[0] || p.address.GetTimeStamp() != stamps[1] ||
            p.typeTags.GetTimeStamp() != stamps[2])
            Fail("an output moved without a match");
        if (!SameFloat(value, p.value))
            Fail("the value moved without a match");
        return;
    }
    const Bytes expected(match.Data(), match.Data() + match.Size());
    const auto* bytes = static_cast<const unsigned char*>(p.message.GetBufferData());
    if (bytes == nullptr || Bytes(bytes, bytes + p.message.GetBufferSize()) != expected)
        Fail("the message output is not the last match");
    if (TextOf(p.address) != std::string(match.Address()))
        Fail("the address output is not the last match's");
    if (TextOf(p.typeTags) != "," + std::string(match.TypeTags()))
        Fail("the type-tag output is not the last match's");
    const float expectedValue = ValueOf(match, index, p.value);
    if (!SameFloat(value, expectedValue))
        Fail("value " + std::to_string(value) + ", expected " + std::to_string(expectedValue));
    p.value = value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    process = new Process;
    Process& p = *process;
    p.engine.SetEcho(nullptr);
    p.engine.SetObserver(&p.log);
    Engine::SetCurrent(&p.engine);
    const char* dir = std::getenv("LATTICE_PLUGIN_DIR");
    const std::string path = std::string(dir != nullptr ? dir : LATTICE_PLUGIN_DIR) + "/Catcher.so";
    std::string error;
    p.module = lattice::Module::Open(path, error);
    if (!p.module)
        Fail(error);
    p.catcher = static_cast<Urk_FloatChannel*>(p.module->CreateChannel());
    if (p.catcher == nullptr)
        Fail("no Catcher channel");
    p.localIP.SetText("127.0.0.1");
    p.localPort.SetFloat(5000);
    p.catcher->LinkChild(0, &p.localIP);
    p.catcher->LinkChild(1, &p.localPort);
    p.catcher->LinkChild(2, &p.pattern);
    p.catcher->LinkChild(3, &p.argumentIndex);
    p.catcher->LinkChild(4, &p.message);
    p.catcher->LinkChild(5, &p.address);
    p.catcher->LinkChild(6, &p.typeTags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Evaluate(in);
    return 0;
}
