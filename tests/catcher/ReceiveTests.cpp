#include <gtest/gtest.h>
#include <osc/OscOutboundPacketStream.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "CatcherTesting.h"
#include "OscPacket.h"
#include "sockets/WinSock.h"

// What a Catcher takes from the datagrams it receives on real loopback sockets: the value, the
// outputs, bundles, the pattern, malformed datagrams, and the bound on one evaluation's drain.
namespace catcher_tests {
namespace {

using testing_support::Diagnostic;
using testing_support::Notice;
using testing_support::OscPacket;

template <class Write> Bytes Written(Write&& write) {
    std::vector<char> storage(70000);
    osc::OutboundPacketStream stream(storage.data(), storage.size());
    write(stream);
    return Bytes(storage.data(), storage.data() + stream.Size());
}

TEST_F(CatcherTest, EveryNumericKindBecomesTheValueAndTheOutputsCarryTheMessage) {
    ASSERT_TRUE(Listen());
    struct Case {
        const char* what;
        Bytes datagram;
        const char* tags;
        float value;
    };
    const Case cases[] = {
        {"float",
         Written([](auto& s) { s << osc::BeginMessage("/f") << 440.5f << osc::EndMessage; }), ",f",
         440.5f},
        {"int32", Written([](auto& s) {
             s << osc::BeginMessage("/i") << osc::int32(-16777216) << osc::EndMessage;
         }),
         ",i", -16777216.0f},
        {"int64",
         Written([](auto& s) { s << osc::BeginMessage("/h") << osc::int64(1) << osc::EndMessage; }),
         ",h", 1.0f},
        {"int64 beyond float's integers", Written([](auto& s) {
             s << osc::BeginMessage("/h") << osc::int64(9007199254740993LL) << osc::EndMessage;
         }),
         ",h", 9007199254740992.0f},
        {"double",
         Written([](auto& s) { s << osc::BeginMessage("/d") << 0.25 << osc::EndMessage; }), ",d",
         0.25f},
        {"double beyond float",
         Written([](auto& s) { s << osc::BeginMessage("/d") << -1e300 << osc::EndMessage; }), ",d",
         -std::numeric_limits<float>::infinity()},
        {"true", Written([](auto& s) { s << osc::BeginMessage("/t") << true << osc::EndMessage; }),
         ",T", 1.0f},
        {"false",
         Written([](auto& s) { s << osc::BeginMessage("/t") << false << osc::EndMessage; }), ",F",
         0.0f},
    };
    for (const Case& c : cases) {
        sender.Send(port, c.datagram);
        ASSERT_TRUE(EvaluateUntilMatch()) << c.what;
        EXPECT_EQ(catcher.GetStoredFloat(), c.value) << c.what;
        EXPECT_EQ(LastMessage(), c.datagram) << c.what;
        EXPECT_EQ(LastTypeTags(), c.tags) << c.what;
        EXPECT_EQ(LastAddress(), std::string(reinterpret_cast<const char*>(c.datagram.data())))
            << c.what;
    }
}

TEST_F(CatcherTest, ArgumentIndexPicksTheArgumentAndNoNumberKeepsTheValueWithOneNotice) {
    ASSERT_TRUE(Listen());
    const Bytes mixed = Written([](auto& s) {
        const char blob[3] = {1, 2, 3};
        s << osc::BeginMessage("/mixed") << 1.5f << "text" << osc::Blob(blob, 3) << osc::Nil
          << osc::Infinitum << osc::int32(7) << osc::BeginArray << 2.0f << osc::EndArray
          << osc::EndMessage;
    });
    struct Case {
        float index;
        float value;        // after the evaluation; the value before is 100
        const char* notice; // empty: none
    };
    const Case cases[] = {
        {0, 1.5f, ""},
        {1, 100, "Catcher: value kept, argument 1 of /mixed is of type s"},
        {2, 100, "Catcher: value kept, argument 2 of /mixed is of type b"},
        {3, 100, "Catcher: value kept, argument 3 of /mixed is of type N"},
        {4, 100, "Catcher: value kept, argument 4 of /mixed is of type I"},
        {5, 7, ""},
        {6, 100, "Catcher: value kept, argument 6 of /mixed is of type ["},
        {7, 2.0f, ""}, // brackets count as positions
        {9, 100, "Catcher: value kept, /mixed has no argument 9"},
        // Said once per address and type: "no argument" was said for index 9 already.
        {-1, 100, ""},
    };
    const Bytes reset = Message("/reset", 100.0f);
    for (const Case& c : cases) {
        argumentIndex.SetFloat(0);
        sender.Send(port, reset);
        ASSERT_TRUE(EvaluateUntilMatch());
        ASSERT_EQ(catcher.GetStoredFloat(), 100.0f);
        argumentIndex.SetFloat(c.index);
        graph.sink.Clear();
        // Twice: the notice comes once per address and type.
        for (int round = 0; round < 2; ++round) {
            sender.Send(port, mixed);
            ASSERT_TRUE(EvaluateUntilMatch()) << c.index;
            EXPECT_EQ(catcher.GetStoredFloat(), c.value) << c.index;
            EXPECT_EQ(LastTypeTags(), ",fsbNIi[f]");
        }
        const auto notices = graph.sink.Of(lattice::Sink::Notice);
        if (c.notice[0] == '\0') {
            EXPECT_TRUE(notices.empty()) << c.index;
        } else {
            EXPECT_EQ(notices, (std::vector<testing_support::Message>{Notice(c.notice)}))
                << c.index;
        }
    }
}

TEST_F(CatcherTest, BundlesAreTakenInOrderNestedOnesIncludedWhateverTheirTimeTags) {
    pattern.SetText("/b/*");
    ASSERT_TRUE(Listen());
    // A time tag a day ahead: delivered at once all the same.
    const std::uint64_t later = (std::uint64_t{0xE0000000u} << 32);
    const Bytes nested = Written([&](auto& s) {
        s << osc::BeginBundle(later) << osc::BeginMessage("/b/one") << 1.0f << osc::EndMessage
          << osc::BeginBundle(later + 1) << osc::BeginMessage("/b/two") << 2.0f << osc::EndMessage
          << osc::BeginBundleImmediate << osc::BeginMessage("/b/three") << 3.0f << osc::EndMessage
          << osc::EndBundle << osc::BeginMessage("/c/four") << 4.0f << osc::EndMessage
          << osc::EndBundle << osc::BeginMessage("/b/five") << 5.0f << osc::EndMessage
          << osc::BeginMessage("/c/six") << 6.0f << osc::EndMessage << osc::EndBundle;
    });
    sender.Send(port, nested);
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 5.0f);
    EXPECT_EQ(LastAddress(), "/b/five");
    // The message output holds the matching message alone, not its bundle.
    EXPECT_EQ(LastMessage(), Message("/b/five", 5.0f));

    pattern.SetText("/b/t*");
    sender.Send(port, nested);
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 3.0f);
    EXPECT_EQ(LastAddress(), "/b/three");

    // A bundle holding nothing that matches changes nothing.
    const std::uint32_t stamp = message.GetTimeStamp();
    pattern.SetText("/none");
    sender.Send(port, nested);
    EXPECT_TRUE(NoMatchComes());
    EXPECT_EQ(catcher.GetStoredFloat(), 3.0f);
    EXPECT_EQ(message.GetTimeStamp(), stamp);
}

TEST_F(CatcherTest, TheLastMatchOfAnEvaluationWinsAndWithoutOneEverythingHolds) {
    pattern.SetText("/x/[0-9]");
    ASSERT_TRUE(Listen());
    sender.Send(port, Message("/x/1", 1.0f));
    sender.Send(port, Message("/y/1", 2.0f));
    sender.Send(port, Message("/x/2", 3.0f));
    sender.Send(port, Message("/x/22", 4.0f));
    // Loopback delivers at once; one evaluation takes all four.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Evaluate(), 3.0f);
    EXPECT_EQ(LastAddress(), "/x/2");

    const std::uint32_t stamps[] = {message.GetTimeStamp(), address.GetTimeStamp(),
                                    typeTags.GetTimeStamp()};
    sender.Send(port, Message("/y/2", 5.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Evaluate(), 3.0f);
    EXPECT_EQ(message.GetTimeStamp(), stamps[0]);
    EXPECT_EQ(address.GetTimeStamp(), stamps[1]);
    EXPECT_EQ(typeTags.GetTimeStamp(), stamps[2]);
}

// Nothing malformed is read: each is counted and skipped, with one diagnostic an evaluation, and
// the good datagrams among them still count.
TEST_F(CatcherTest, HostileDatagramsAreSkippedWithTheirCount) {
    ASSERT_TRUE(Listen());
    Bytes deep = Message("/deep", 1.0f);
    for (int level = 0; level < 17; ++level)
        deep = OscPacket::Bundle(1).Element(deep).bytes;
    const Bytes hostile[] = {
        OscPacket().Str("/a").Str(",b").Int(0xFFFFFFF0u).bytes,          // lying blob size
        OscPacket().Str("/a").Str(",b").Int(64).Raw({1, 2, 3, 4}).bytes, // blob past the end
        {'/', 'a', 'b', 'c', 'd', 'e', 'f', 'g'},                        // unterminated address
        OscPacket().Str("/a").Str(",s").Raw({'a', 'b', 'c', 'd'}).bytes, // unterminated string
        deep,                                                            // bundles too deep
        OscPacket().Str("/a").Str(",i").bytes,                           // int32 missing
        {'/', 'a', 0},                                                   // not a multiple of 4
        OscPacket().Str("/a").Str(",").Int(0).bytes,                     // trailing bytes
        OscPacket::Bundle(1).Int(256).bytes,                             // lying element size
        Bytes{},                                                         // empty
    };
    // On a loaded machine loopback may hand a burst over across more than one evaluation: take
    // evaluations until the burst's last, good message is matched (datagrams from one socket
    // arrive in order) and add up what each evaluation said.
    const auto malformedSaidUntilMatch = [&] {
        graph.sink.Clear();
        EXPECT_TRUE(EvaluateUntilMatch());
        int total = 0;
        for (const testing_support::Message& said : graph.sink.Of(lattice::Sink::Diagnostic)) {
            int count = 0;
            char form[2] = {};
            EXPECT_EQ(
                std::sscanf(said.text.c_str(), "Catcher: %d malformed datagram%1s", &count, form),
                2)
                << said;
            const std::string expected =
                "Catcher: " + std::to_string(count) +
                (count == 1 ? " malformed datagram ignored" : " malformed datagrams ignored");
            EXPECT_EQ(said, Diagnostic(expected));
            total += count;
        }
        return total;
    };
    for (const Bytes& datagram : hostile)
        sender.Send(port, datagram);
    sender.Send(port, Message("/good", 8.0f));
    EXPECT_EQ(malformedSaidUntilMatch(), 10);
    EXPECT_EQ(catcher.GetStoredFloat(), 8.0f);

    // Sixteen levels are allowed.
    Bytes deepest = Message("/deepest", 16.0f);
    for (int level = 0; level < 16; ++level)
        deepest = OscPacket::Bundle(1).Element(deepest).bytes;
    sender.Send(port, hostile[0]);
    sender.Send(port, deepest);
    EXPECT_EQ(malformedSaidUntilMatch(), 1);
    EXPECT_EQ(catcher.GetStoredFloat(), 16.0f);
}

TEST_F(CatcherTest, TheLargestDatagramFitsWhole) {
    ASSERT_TRUE(Listen());
    const std::string text(65000, 'z');
    const Bytes large = Written([&](auto& s) {
        s << osc::BeginMessage("/large") << text.c_str() << 6.0f << osc::EndMessage;
    });
    argumentIndex.SetFloat(1);
    sender.Send(port, large);
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 6.0f);
    EXPECT_EQ(LastMessage(), large);
}

// A flood is taken 1024 datagrams an evaluation; the rest wait, none is lost. The seam hands the
// datagrams in: no loopback socket buffer holds a flood this size.
TEST_F(CatcherTest, OneEvaluationTakesAtMost1024DatagramsAndTheRestWait) {
    sockets::seam::ReceiveInjected();
    ASSERT_TRUE(Listen());
    for (int i = 0; i < 1500; ++i) {
        const Bytes datagram = MessageOfInt("/n", i);
        sockets::seam::InjectDatagram(datagram.data(), datagram.size());
    }
    EXPECT_EQ(Evaluate(), 1023.0f);
    EXPECT_EQ(sockets::seam::InjectedWaiting(), 476u);
    EXPECT_EQ(Evaluate(), 1499.0f);
    EXPECT_EQ(sockets::seam::InjectedWaiting(), 0u);
    EXPECT_EQ(sockets::seam::GetCounters().receives, 1500);
}

// A target that cannot be bound is said once, with the target and minus the error; it is tried
// again once a second, silently, and at once with a new target, which is said anew.
TEST_F(CatcherTest, FailedBindIsSaidOnceAndRetriedOnceASecondOrAtANewTarget) {
    const std::string target = "127.0.0.1:" + std::to_string(port);
    const std::uint16_t other = FreeLoopbackPort();
    sockets::seam::FailBinds(winsock::WSAENETDOWN);
    graph.sink.Clear();
    Evaluate();
    EXPECT_EQ(graph.sink.Messages(),
              (std::vector<testing_support::Message>{
                  Diagnostic("Catcher: bind to " + target + " failed: ", -winsock::WSAENETDOWN)}));
    const long socketsBefore = sockets::seam::GetCounters().socketsOpened;
    for (int i = 0; i < 5; ++i)
        Evaluate();
    EXPECT_EQ(graph.sink.Messages().size(), 1u);
    EXPECT_EQ(sockets::seam::GetCounters().socketsOpened, socketsBefore)
        << "retried within the second";

    localPort.SetFloat(other);
    Evaluate();
    EXPECT_EQ(graph.sink.Messages().back(),
              Diagnostic("Catcher: bind to 127.0.0.1:" + std::to_string(other) + " failed: ",
                         -winsock::WSAENETDOWN));

    sockets::seam::Reset();
    graph.sink.Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Evaluate();
    ASSERT_FALSE(graph.sink.Messages().empty());
    EXPECT_EQ(graph.sink.Messages().front(),
              Notice("Catcher: listening on ", "127.0.0.1:" + std::to_string(other)));
    sender.Send(other, Message("/after", 3.0f));
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 3.0f);
}

TEST_F(CatcherTest, NewTargetRebindsAndAnUnusableAddressIsSaidOnce) {
    ASSERT_TRUE(Listen());
    const std::uint16_t other = FreeLoopbackPort();
    localPort.SetFloat(other);
    graph.sink.Clear();
    Evaluate();
    EXPECT_EQ(graph.sink.Of(lattice::Sink::Notice).front(),
              Notice("Catcher: listening on ", "127.0.0.1:" + std::to_string(other)));
    sender.Send(other, Message("/moved", 4.0f));
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 4.0f);

    // The same text again, with a new stamp, is the same target: no rebind, nothing lost.
    sender.Send(other, Message("/kept", 5.0f));
    localIP.SetText("127.0.0.1");
    graph.sink.Clear();
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 5.0f);
    EXPECT_TRUE(graph.sink.Messages().empty());

    struct Case {
        const char* text;
        testing_support::Message said;
    };
    const Case cases[] = {
        {"localhost",
         Diagnostic("Catcher: local IP address is no dotted IPv4 address: ", "localhost")},
        {"127.0.0.1:5000",
         Diagnostic("Catcher: local IP address is no dotted IPv4 address: ", "127.0.0.1:5000")},
        {"255.255.255.255",
         Diagnostic("Catcher: local IP address is no dotted IPv4 address: ", "255.255.255.255")},
        {"127.000.000.001.1",
         Diagnostic("Catcher: local IP address longer than 15 characters, target kept")},
    };
    for (const Case& c : cases) {
        localIP.SetText("127.0.0.1");
        Evaluate();
        localIP.SetText(c.text);
        graph.sink.Clear();
        for (int i = 0; i < 3; ++i)
            Evaluate();
        EXPECT_EQ(graph.sink.Messages(), (std::vector<testing_support::Message>{c.said})) << c.text;
    }
}

// A child that raises ends the evaluation before any datagram is taken: nothing is lost, and
// nothing leaves GetFloat.
TEST_F(CatcherTest, FailingChildLosesNoDatagram) {
    class FailingValue : public Urk_FloatChannel {
    public:
        float GetFloat() override {
            if (failing)
                throw std::runtime_error("child failed");
            return 0.0f;
        }
        bool failing = true;
    };
    ASSERT_TRUE(Listen());
    auto& failing = graph.Adopt(new FailingValue());
    catcher.LinkChild(3, &failing);
    sender.Send(port, Message("/kept", 12.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    graph.sink.Clear();
    EXPECT_NO_THROW(Evaluate());
    EXPECT_EQ(graph.sink.Messages(),
              (std::vector<testing_support::Message>{
                  Diagnostic("Catcher: evaluation cancelled: a child channel failed")}));
    failing.failing = false;
    EXPECT_EQ(Evaluate(), 12.0f);
}

} // namespace
} // namespace catcher_tests
