#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CloseWatch.h"
#include "ExportedClass.h"
#include "HostGraph.h"
#include "LoopbackReceiver.h"
#include "OpenFiles.h"
#include "OscCodec.h"
#include "lattice/DataChannels.h"
#include "quipu/Quipu.h"
#include "slinger/Slinger.h"
#include "sockets/SocketSeam.h"

namespace {

using hardening::OscArgument;
using hardening::OscMessage;
using sockets::seam::Event;
using testing_support::Diagnostic;
using testing_support::HostGraph;
using testing_support::Message;

// Follows the socket library's journal across any number of batches (the journal keeps only its
// latest few thousand events, so the seam is reset between batches) and keeps what it proves.
class ReleaseLedger {
public:
    // Takes the journal since the last reset, then resets the seam.
    void TakeBatch() {
        for (const Event& event : sockets::seam::Journal()) {
            switch (event.kind) {
            case Event::Startup:
                ++startups;
                break;
            case Event::Cleanup:
                ++cleanups;
                break;
            case Event::Open:
                ++opened;
                if (!open.insert(event.socket).second)
                    ++openedWhileOpen;
                break;
            case Event::Close:
                ++closed;
                if (open.erase(event.socket) == 0)
                    ++closedNotOpen; // a second close, or a close of what was never opened
                break;
            }
        }
        sockets::seam::Reset();
    }

    long startups = 0;
    long cleanups = 0;
    long opened = 0;
    long closed = 0;
    long openedWhileOpen = 0;
    long closedNotOpen = 0;
    std::set<int> open;
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        graph.Load("Quipu");
        graph.Load("Slinger");
        quipuClass = std::make_unique<hardening::ExportedClass>(
            testing_support::ModulePath("Quipu"), "Quipu", sizeof(Quipu));
        slingerClass = std::make_unique<hardening::ExportedClass>(
            testing_support::ModulePath("Slinger"), "Slinger", sizeof(Slinger));
    }

    sockets::seam::Scope seam;
    HostGraph graph;
    testing_support::LoopbackReceiver receiver;
    std::unique_ptr<hardening::ExportedClass> quipuClass;
    std::unique_ptr<hardening::ExportedClass> slingerClass;
};

// Each cycle makes both channels, evaluates them, copies and assigns them in every order that
// matters for the sender's socket and start-up (a copy of an evaluated channel, an assignment
// onto an evaluated channel from a fresh one and the other way round) and destroys them all.
TEST_F(Lifecycle, TenThousandCyclesLeaveDescriptorsAsTheyWereAndReleaseEverythingOnce) {
    constexpr int kCycles = 10000;
    constexpr int kBatch = 100; // well inside the journal's capacity
    auto& address = graph.Text("ip", "127.0.0.1");
    auto& port = graph.Value("port", receiver.Port());
    auto& mode = graph.Value("mode", 1.0f);
    auto& value = graph.Value("data", 1.0f);
    auto& pattern = graph.Text("pattern", "/cycle");
    auto& argument = graph.Value("Index", 7.0f);
    auto& message = graph.Buffer("message");
    const std::set<int> descriptorsBefore = hardening::OpenFileDescriptors();
    const long failedClosesBefore = hardening::FailedCloses();
    ReleaseLedger ledger;
    long wrongValues = 0;

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        auto* slinger = static_cast<Urk_FloatChannel*>(graph.Load("Slinger").CreateChannel());
        auto* quipu = static_cast<Urk_FloatChannel*>(graph.Load("Quipu").CreateChannel());
        ASSERT_NE(slinger, nullptr);
        ASSERT_NE(quipu, nullptr);
        slinger->LinkChild(0, &address);
        slinger->LinkChild(1, &port);
        slinger->LinkChild(2, &mode);
        slinger->LinkChild(4, &value);
        quipu->LinkChild(0, &message);
        quipu->LinkChild(1, &pattern);
        quipu->LinkChild(2, &argument);

        wrongValues += slinger->GetFloat() != 4.0f;
        wrongValues += quipu->GetFloat() != 16.0f;

        Urk_FloatChannel* copy = slingerClass->CopyOf(*slinger);
        wrongValues += copy->GetFloat() != 4.0f;
        // A fresh source with a target but no mode or payload: an empty datagram.
        auto* fresh = static_cast<Urk_FloatChannel*>(graph.Load("Slinger").CreateChannel());
        fresh->LinkChild(0, &address);
        fresh->LinkChild(1, &port);
        slingerClass->Assign(*copy, *fresh); // an evaluated target takes a fresh source
        slingerClass->Assign(*fresh, *slinger);
        wrongValues += copy->GetFloat() != 0.0f;
        wrongValues += fresh->GetFloat() != 4.0f;

        Urk_FloatChannel* quipuCopy = quipuClass->CopyOf(*quipu);
        quipuClass->Assign(*quipuCopy, *quipu);
        wrongValues += quipuCopy->GetFloat() != 16.0f;

        delete quipuCopy;
        delete fresh;
        delete copy;
        delete quipu;
        delete slinger;
        receiver.Drain();
        graph.sink.Clear();
        if ((cycle + 1) % kBatch == 0)
            ledger.TakeBatch();
    }
    ledger.TakeBatch();

    EXPECT_EQ(wrongValues, 0);
    EXPECT_EQ(hardening::OpenFileDescriptors(), descriptorsBefore);
    // Three senders made and two assignments per cycle, each with a start-up of its own.
    EXPECT_EQ(ledger.startups, 5L * kCycles);
    EXPECT_EQ(ledger.cleanups, ledger.startups);
    EXPECT_EQ(ledger.opened, ledger.closed);
    EXPECT_EQ(ledger.openedWhileOpen, 0);
    EXPECT_EQ(ledger.closedNotOpen, 0) << "a socket closed twice";
    EXPECT_EQ(hardening::FailedCloses(), failedClosesBefore) << "a socket closed twice";
    EXPECT_TRUE(ledger.open.empty());
}

// A failed socket creation leaves the sender without a socket: it must not close the invalid
// handle, nor one it never had, and it recovers at the next change of target.
TEST_F(Lifecycle, FailedSocketCreationClosesNothingAndRecovers) {
    auto& slinger = graph.CreateAs<Urk_FloatChannel>("Slinger");
    auto& address = graph.Text("ip", "127.0.0.1");
    auto& port = graph.Value("port", receiver.Port());
    slinger.LinkChild(0, &address);
    slinger.LinkChild(1, &port);
    ReleaseLedger ledger;
    const long failedClosesBefore = hardening::FailedCloses();

    sockets::seam::FailSocketCreation(winsock::WSAEMFILE);
    EXPECT_LT(slinger.GetFloat(), 0.0f);
    EXPECT_LT(slinger.GetFloat(), 0.0f);
    ledger.TakeBatch(); // also ends the fault
    EXPECT_EQ(ledger.opened, 0);
    EXPECT_EQ(ledger.closed, 0);

    address.SetText("127.0.0.1");
    EXPECT_EQ(slinger.GetFloat(), 0.0f);
    EXPECT_TRUE(receiver.Receive(1000).has_value());
    graph.Destroy(slinger);
    ledger.TakeBatch();
    EXPECT_EQ(ledger.opened, 1);
    EXPECT_EQ(ledger.closed, 1);
    EXPECT_EQ(ledger.closedNotOpen, 0);
    EXPECT_EQ(hardening::FailedCloses(), failedClosesBefore);
}

// Message n of a numbered stream, with n as its int32 argument.
OscMessage Numbered(std::int32_t n) {
    return OscMessage{"/n", {OscArgument::Int(n)}};
}

// One send fails in the middle of a stream: that evaluation reports it, and every later one
// still goes out, in order and byte-exact.
TEST_F(Lifecycle, ASendFailureInAStreamLosesNoLaterMessage) {
    constexpr int kMessages = 200;
    constexpr int kFailing = 97;
    auto& quipu = graph.CreateAs<Urk_FloatChannel>("Quipu");
    auto& slinger = graph.CreateAs<Urk_FloatChannel>("Slinger");
    auto& buffer = graph.Buffer("osc");
    auto& number = graph.Value("index", 0.0f);
    quipu.LinkChild(0, &buffer);
    quipu.LinkChild(1, &graph.Text("address", "/n"));
    quipu.LinkChild(2, &number);
    slinger.LinkChild(0, &graph.Text("ip", "127.0.0.1"));
    slinger.LinkChild(1, &graph.Value("port", receiver.Port()));
    slinger.LinkChild(2, &graph.Value("mode", 4.0f));
    slinger.LinkChild(7, &buffer);

    std::vector<float> values;
    for (int n = 0; n < kMessages; ++n) {
        number.SetFloat(static_cast<float>(n));
        ASSERT_EQ(quipu.GetFloat(), 12.0f);
        if (n == kFailing) {
            sockets::seam::FailSends(winsock::WSAENOBUFS);
            graph.sink.Clear();
        }
        values.push_back(slinger.GetFloat());
        if (n == kFailing) {
            sockets::seam::Reset();
            EXPECT_THAT(graph.sink.Messages(),
                        ::testing::ElementsAre(
                            Diagnostic("Slinger: sendto failed", -winsock::WSAENOBUFS),
                            Diagnostic("RC = ", -1), ::testing::_, Diagnostic("payloadLenght ", 12),
                            Diagnostic("sizeof(targetSock) ", 16)));
        }
    }

    for (int n = 0; n < kMessages; ++n) {
        EXPECT_EQ(values[n], n == kFailing ? static_cast<float>(-winsock::WSAENOBUFS) : 12.0f) << n;
        if (n == kFailing)
            continue;
        auto datagram = receiver.Receive(1000);
        ASSERT_TRUE(datagram.has_value()) << "message " << n << " lost";
        EXPECT_EQ(*datagram, hardening::EncodeReference(Numbered(n))) << "message " << n;
    }
    EXPECT_FALSE(receiver.Receive(50).has_value());
}

// The stand-in host links only channels of a slot's type, which is what lets both modules cast a
// child to its slot's type unchecked, and never closes a cycle; a refused link leaves the slot as
// it was.
TEST(HostLinks, AMismatchedLinkIsRefusedAndTheSlotKeepsItsChild) {
    HostGraph graph;
    auto& quipu = graph.Create("Quipu");
    auto& slinger = graph.Create("Slinger");
    auto& keptText = graph.Text("kept", "/kept");
    auto& keptBuffer = graph.Buffer("kept");
    quipu.LinkChild(1, &keptText);
    slinger.LinkChild(7, &keptBuffer);

    struct Case {
        const char* what;
        Orb_Channel* owner;
        int slot;
        std::function<Orb_Channel&()> make;
        Orb_Channel* kept; // the child the slot holds before and after, or null
    };
    const Case cases[] = {
        {"Value into Quipu's Buffer slot", &quipu, 0,
         [&]() -> Orb_Channel& { return graph.Value("v", 1); }, nullptr},
        {"Buffer into Quipu's address slot", &quipu, 1,
         [&]() -> Orb_Channel& { return graph.Buffer("b"); }, &keptText},
        {"Value into Quipu's type-tag slot", &quipu, 3,
         [&]() -> Orb_Channel& { return graph.Value("v", 1); }, nullptr},
        {"Text into Slinger's port slot", &slinger, 1,
         [&]() -> Orb_Channel& { return graph.Text("t", "5000"); }, nullptr},
        {"Matrix into Slinger's vector slot", &slinger, 5,
         [&]() -> Orb_Channel& { return graph.Matrix("m"); }, nullptr},
        {"Value into Slinger's Buffer slot", &slinger, 7,
         [&]() -> Orb_Channel& { return graph.Value("v", 1); }, &keptBuffer},
        {"a Quipu channel into Slinger's text slot", &slinger, 3,
         [&]() -> Orb_Channel& { return graph.Create("Quipu"); }, nullptr},
        // Evaluating either would evaluate itself without end.
        {"Quipu as its own argument", &quipu, 2, [&]() -> Orb_Channel& { return quipu; }, nullptr},
        {"Slinger as its own port", &slinger, 1, [&]() -> Orb_Channel& { return slinger; },
         nullptr},
    };
    for (const Case& c : cases) {
        Orb_Channel& child = c.make();
        EXPECT_THROW(c.owner->LinkChild(c.slot, &child), lattice::LinkError) << c.what;
        EXPECT_THROW(c.owner->SetLinkAt(c.slot, 0, &child), lattice::LinkError) << c.what;
        EXPECT_EQ(c.owner->GetChildFromLinkPosition(c.slot, 0), c.kept) << c.what;
    }
    // A Quipu channel is a Value channel to the host: Slinger's port slot takes it.
    EXPECT_NO_THROW(slinger.LinkChild(1, &graph.Create("Quipu")));
}

} // namespace
