#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HostGraph.h"
#include "LoopbackReceiver.h"
#include "OscCodec.h"
#include "lattice/ChannelType.h"
#include "lattice/DataChannels.h"
#include "quipu/Quipu.h"
#include "slinger/Slinger.h"
#include "sockets/SocketSeam.h"
#include "sockets/WinSock.h"

namespace {

using hardening::OscArgument;
using hardening::OscMessage;
using testing_support::HostGraph;
using testing_support::Message;

// Which limit a case probes, and through which child.
enum class Bound {
    AddressPattern, // Quipu: address text of n characters ("/" and n-1 more)
    TypeTags,       // Quipu: a type-tag string of n characters (n-1 float arguments)
    ArgumentName,   // Quipu: "/a" and one Value argument whose name of n characters begins "I"
    StringArgument, // Quipu: "/a" and one string argument of n characters
    Int32Arguments, // Quipu: "/a" and n int32 arguments
    RemoteAddress,  // Slinger: an address text of n characters
    TextPayload,    // Slinger, mode 0: a text of n characters
    BufferPayload,  // Slinger, mode 4: a Buffer of n bytes
    ChainedMessage, // Quipu builds an n-byte message, Slinger sends it from the shared Buffer
};

struct BoundCase {
    Bound bound;
    int n;
    float value; // the value of the channel evaluated last
};

constexpr float kRefusedMessage = -1.0f;
constexpr float kRefusedPayload = static_cast<float>(-winsock::WSAEMSGSIZE);

// Every pair on both sides of its limit.
const BoundCase kCases[] = {
    {Bound::AddressPattern, 79, 84},
    {Bound::AddressPattern, 80, kRefusedMessage},
    {Bound::TypeTags, 29, 4 + 32 + 28 * 4},
    {Bound::TypeTags, 30, 4 + 32 + 29 * 4},
    {Bound::ArgumentName, 79, 12},
    {Bound::ArgumentName, 80, 12},
    {Bound::StringArgument, 1527, 1536},
    {Bound::StringArgument, 1528, kRefusedMessage},
    {Bound::Int32Arguments, 306, 1536},
    {Bound::Int32Arguments, 307, kRefusedMessage},
    {Bound::RemoteAddress, 15, 4},
    {Bound::RemoteAddress, 16, 4},
    {Bound::TextPayload, 1517, 1517},
    {Bound::TextPayload, 1518, kRefusedPayload},
    {Bound::BufferPayload, 1518, 1518},
    {Bound::BufferPayload, 1519, kRefusedPayload},
    {Bound::ChainedMessage, 1516, 1516},
    {Bound::ChainedMessage, 1520, kRefusedPayload},
    {Bound::ChainedMessage, 1524, kRefusedPayload},
    {Bound::ChainedMessage, 1528, kRefusedPayload},
    {Bound::ChainedMessage, 1532, kRefusedPayload},
    {Bound::ChainedMessage, 1536, kRefusedPayload},
};

const char* NameOf(Bound bound) {
    switch (bound) {
    case Bound::AddressPattern:
        return "address pattern";
    case Bound::TypeTags:
        return "type-tag string";
    case Bound::ArgumentName:
        return "argument name";
    case Bound::StringArgument:
        return "string argument";
    case Bound::Int32Arguments:
        return "int32 arguments";
    case Bound::RemoteAddress:
        return "remote address";
    case Bound::TextPayload:
        return "text payload";
    case Bound::BufferPayload:
        return "buffer payload";
    default:
        return "chained message";
    }
}

std::vector<Message> DiagnosticsOf(const HostGraph& graph) {
    return graph.sink.Of(lattice::Sink::Diagnostic);
}

bool BeginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Both channels in one graph for the whole table, so that anything a case leaves wrong shows in
// the cases after it: Quipu with its Buffer (shared with Slinger's Buffer slot in the chained
// cases), address and type-tag children; Slinger aimed at a receiver on loopback.
class Boundaries : public ::testing::Test {
protected:
    void SetUp() override {
        // Both reached through their class headers; the modules' own code stands behind every
        // call.
        quipu = static_cast<Quipu*>(&graph.Create("Quipu"));
        slinger = static_cast<Slinger*>(&graph.Create("Slinger"));
        quipuRecord = graph.Load("Quipu").GetType();
        std::memcpy(&quipuRecordAtStart, quipuRecord, sizeof quipuRecordAtStart);
        instanceNumber = slinger->InstanceNumber();

        message = &graph.Buffer("message");
        ownBuffer = &graph.Buffer("bytes");
        pattern = &graph.Text("pattern", "/ping");
        typeTags = &graph.Text("type tags", nullptr);
        quipu->LinkChild(0, message);
        quipu->LinkChild(1, pattern);
        quipu->LinkChild(3, typeTags);

        remoteAddress = &graph.Text("ip", "127.0.0.1");
        mode = &graph.Value("mode", 1.0f);
        text = &graph.Text("text", "");
        slinger->LinkChild(0, remoteAddress);
        slinger->LinkChild(1, &graph.Value("port", receiver.Port()));
        slinger->LinkChild(2, mode);
        slinger->LinkChild(3, text);
        slinger->LinkChild(4, &graph.Value("value", 1.0f));
        for (int i = 0; i < 310; ++i) {
            floats.push_back(&graph.Value("f", 0.25f));
            ints.push_back(&graph.Value("i", -3.0f));
        }
        stringArgument = &graph.Text("s", "");
        namedArgument = &graph.Value("I", -2.7f);
    }

    void LinkArguments(const std::vector<Urk_FloatChannel*>& pool, int count) {
        for (int i = 0; i < count; ++i)
            quipu->LinkChild(2, pool[static_cast<std::size_t>(i)]);
    }

    void UnlinkArguments() {
        while (quipu->GetLinkCount(2) > 0)
            quipu->UnlinkChild(2, 0);
    }

    // Quipu on a case: links what it needs, evaluates, and checks the message (or that nothing
    // was written when it is refused).
    void RunQuipuCase(const BoundCase& c) {
        OscMessage expected{"/a", {}};
        switch (c.bound) {
        case Bound::AddressPattern:
            expected.address = "/" + std::string(static_cast<std::size_t>(c.n - 1), 'a');
            break;
        case Bound::TypeTags:
            LinkArguments(floats, c.n - 1);
            expected.arguments.assign(static_cast<std::size_t>(c.n - 1), OscArgument::Float(0.25f));
            break;
        case Bound::ArgumentName: {
            // Only the name's first character counts, however long the name.
            const std::string name = "I" + std::string(static_cast<std::size_t>(c.n - 1), 'x');
            namedArgument->SetChannelName(name.c_str());
            quipu->LinkChild(2, namedArgument);
            expected.arguments.push_back(OscArgument::Int(-2));
            break;
        }
        case Bound::StringArgument:
        case Bound::ChainedMessage: {
            // A chained message of n bytes: "/a", ",s" and a string padded to n - 8 bytes.
            const int length = c.bound == Bound::StringArgument ? c.n : c.n - 9;
            const std::string content(static_cast<std::size_t>(length), 's');
            stringArgument->SetText(content.c_str());
            quipu->LinkChild(2, stringArgument);
            expected.arguments.push_back(OscArgument::String(content));
            break;
        }
        default: // int32 arguments
            LinkArguments(ints, c.n);
            expected.arguments.assign(static_cast<std::size_t>(c.n), OscArgument::Int(-3));
        }
        pattern->SetText(expected.address.c_str());

        const std::uint32_t messageStamp = message->GetTimeStamp();
        const std::uint32_t typeTagStamp = typeTags->GetTimeStamp();
        graph.sink.Clear();
        const float size = quipu->GetFloat();
        const float wanted = c.bound == Bound::ChainedMessage ? static_cast<float>(c.n) : c.value;
        EXPECT_EQ(size, wanted);
        if (wanted == kRefusedMessage) {
            EXPECT_EQ(message->GetTimeStamp(), messageStamp) << "the Buffer was written";
            EXPECT_EQ(typeTags->GetTimeStamp(), typeTagStamp) << "the type-tag child was written";
            const auto diagnostics = DiagnosticsOf(graph);
            ASSERT_EQ(diagnostics.size(), 1u);
            EXPECT_TRUE(BeginsWith(diagnostics[0].text, "Quipu: ")) << diagnostics[0];
        } else {
            const auto* bytes = static_cast<const unsigned char*>(message->GetBufferData());
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + message->GetBufferSize()),
                      hardening::EncodeReference(expected));
            ASSERT_NE(typeTags->GetText(), nullptr);
            EXPECT_EQ(std::string(typeTags->GetText()), expected.TypeTags());
        }
        UnlinkArguments();
    }

    // Slinger on a case: sets its source, evaluates, and checks what reached the receiver.
    void RunSlingerCase(const BoundCase& c) {
        std::vector<unsigned char> payload;
        switch (c.bound) {
        case Bound::RemoteAddress:
            // 15 characters name 127.0.0.1; 16 would name 127.0.0.2 were they taken, so a
            // datagram at the receiver shows that the old target was kept.
            remoteAddress->SetText(c.n == 15 ? "127.000.000.001" : "127.000.000.0002");
            mode->SetFloat(1.0f);
            payload = {0x00, 0x00, 0x80, 0x3F};
            break;
        case Bound::TextPayload: {
            const std::string content(static_cast<std::size_t>(c.n), 'p');
            text->SetText(content.c_str());
            mode->SetFloat(0.0f);
            payload.assign(content.begin(), content.end());
            break;
        }
        case Bound::BufferPayload: {
            payload.resize(static_cast<std::size_t>(c.n));
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<unsigned char>(i * 7);
            ownBuffer->SetBufferData(payload.data(), c.n);
            slinger->LinkChild(7, ownBuffer);
            mode->SetFloat(4.0f);
            break;
        }
        default: { // the chained message Quipu just built
            const auto* bytes = static_cast<const unsigned char*>(message->GetBufferData());
            ASSERT_NE(bytes, nullptr);
            payload.assign(bytes, bytes + message->GetBufferSize());
            slinger->LinkChild(7, message);
            mode->SetFloat(4.0f);
        }
        }

        graph.sink.Clear();
        EXPECT_EQ(slinger->GetFloat(), c.value);
        const auto diagnostics = DiagnosticsOf(graph);
        if (c.value == kRefusedPayload) {
            EXPECT_FALSE(receiver.Receive(100).has_value()) << "a refused payload went out";
            ASSERT_EQ(diagnostics.size(), 1u);
            EXPECT_TRUE(BeginsWith(diagnostics[0].text, "Slinger: ")) << diagnostics[0];
        } else {
            const auto datagram = receiver.Receive(1000);
            ASSERT_TRUE(datagram.has_value());
            EXPECT_EQ(*datagram, payload);
        }
        if (c.bound == Bound::RemoteAddress && c.n == 16) {
            ASSERT_EQ(diagnostics.size(), 1u);
            EXPECT_TRUE(BeginsWith(diagnostics[0].text, "Slinger: ")) << diagnostics[0];
            graph.sink.Clear();
            EXPECT_EQ(slinger->GetFloat(), 4.0f);
            EXPECT_TRUE(DiagnosticsOf(graph).empty()) << "the refusal is said once per text";
            EXPECT_TRUE(receiver.Receive(1000).has_value());
        }
        slinger->UnlinkChild(7);
    }

    // An ordinary evaluation of each channel after a case, and the fields beside the fixed
    // arrays: Slinger still ready (it sends) with its last result and instance number; Quipu's
    // child pointers as it looked them up and the module's type record as it was. (Writes past
    // Quipu's module-wide scratch buffers themselves are the sanitizer build's to catch.)
    void ExpectBothStillRight() {
        pattern->SetText("/ping");
        EXPECT_EQ(quipu->GetFloat(), 12.0f);
        EXPECT_EQ(quipu->BufferChild(), message);
        EXPECT_EQ(quipu->AddressChild(), pattern);
        EXPECT_EQ(quipu->TypeTagChild(), typeTags);
        const auto* bytes = static_cast<const unsigned char*>(message->GetBufferData());
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + message->GetBufferSize()),
                  hardening::EncodeReference(OscMessage{"/ping", {}}));
        EXPECT_EQ(std::memcmp(quipuRecord, &quipuRecordAtStart, sizeof quipuRecordAtStart), 0);

        remoteAddress->SetText("127.0.0.1");
        mode->SetFloat(1.0f);
        EXPECT_EQ(slinger->GetFloat(), 4.0f);
        const auto datagram = receiver.Receive(1000);
        ASSERT_TRUE(datagram.has_value());
        EXPECT_EQ(*datagram, (std::vector<unsigned char>{0x00, 0x00, 0x80, 0x3F}));
        EXPECT_EQ(slinger->InstanceNumber(), instanceNumber);
        EXPECT_EQ(slinger->GetStoredFloat(), 4.0f);
    }

    sockets::seam::Scope seam;
    HostGraph graph;
    testing_support::LoopbackReceiver receiver;
    Quipu* quipu = nullptr;
    Slinger* slinger = nullptr;
    ChannelType* quipuRecord = nullptr;
    ChannelType quipuRecordAtStart;
    std::int32_t instanceNumber = 0;
    Urk_BufferChannel* message = nullptr;
    Urk_BufferChannel* ownBuffer = nullptr;
    Urk_TextChannel* pattern = nullptr;
    Urk_TextChannel* typeTags = nullptr;
    Urk_TextChannel* remoteAddress = nullptr;
    Urk_FloatChannel* mode = nullptr;
    Urk_TextChannel* text = nullptr;
    Urk_TextChannel* stringArgument = nullptr;
    Urk_FloatChannel* namedArgument = nullptr;
    std::vector<Urk_FloatChannel*> floats;
    std::vector<Urk_FloatChannel*> ints;
};

TEST_F(Boundaries, EachLimitOnBothSidesGivesAClearResultAndLeavesBothChannelsRight) {
    ExpectBothStillRight();
    for (const BoundCase& c : kCases) {
        SCOPED_TRACE(std::string(NameOf(c.bound)) + " " + std::to_string(c.n));
        switch (c.bound) {
        case Bound::AddressPattern:
        case Bound::TypeTags:
        case Bound::ArgumentName:
        case Bound::StringArgument:
        case Bound::Int32Arguments:
            RunQuipuCase(c);
            break;
        case Bound::ChainedMessage:
            RunQuipuCase(c);
            RunSlingerCase(c);
            break;
        default:
            RunSlingerCase(c);
        }
        ExpectBothStillRight();
    }
    // Every start-up made so far is ended when the sender goes.
    graph.Destroy(*slinger);
    const auto counters = sockets::seam::GetCounters();
    EXPECT_EQ(counters.startups, counters.cleanups);
    EXPECT_EQ(counters.socketsOpened, counters.socketsClosed);
}

} // namespace
