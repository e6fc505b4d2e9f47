#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "CatcherTesting.h"
#include "ExportedClass.h"
#include "catcher/Catcher.h"
#include "lattice/ChannelType.h"
#include "sockets/WinSock.h"

// The Catcher module as the host meets it: its type record, slots and banner, its start-up of the
// socket library, its copies; loaded from its built file.
namespace catcher_tests {
namespace {

using testing_support::Diagnostic;
using testing_support::HostGraph;
using testing_support::Notice;

TEST(CatcherModule, TypeRecordNamesCatcherWithItsOwnIdentifierAndTheValueBase) {
    HostGraph graph;
    const ChannelType* type = graph.Load("Catcher").GetType();
    EXPECT_STREQ(type->typeName, "Catcher");
    char rest[sizeof type->typeName - 8] = {};
    EXPECT_EQ(std::memcmp(type->typeName + 8, rest, sizeof rest), 0);
    EXPECT_TRUE(type->typeId == CatcherTypeId);
    EXPECT_TRUE(type->baseTypeId == ChannelTypeIds::Value);
    // The same type words as the other two modules.
    EXPECT_EQ(type->typeWord3, 1);
    EXPECT_EQ(type->typeWord5, 0);
    const ChannelType* quipu = graph.Load("Quipu").GetType();
    EXPECT_EQ(type->typeWord1, quipu->typeWord1);
    EXPECT_EQ(type->typeWord2, quipu->typeWord2);
    EXPECT_EQ(type->typeWord4, quipu->typeWord4);
    EXPECT_FALSE(type->typeId == quipu->typeId);
}

TEST(CatcherModule, AnnouncesItselfAndDeclaresTheSevenSlots) {
    HostGraph graph;
    auto& catcher = graph.CreateAs<Urk_FloatChannel>("Catcher");
    EXPECT_STREQ(catcher.GetChannelName(), "Catcher");
    const auto notices = graph.sink.Of(lattice::Sink::Notice);
    ASSERT_GE(notices.size(), 3u);
    EXPECT_EQ(notices[0], Notice(" "));
    EXPECT_EQ(notices[1], Notice("Plug-in ", "Catcher"));
    EXPECT_EQ(notices[2], Notice("Catcher OSC receiver, built ", __DATE__));

    struct Row {
        const char* typeName;
        Guid typeId;
        const char* description;
    };
    const Row rows[] = {
        {"Text", ChannelTypeIds::Text, "IN local IP address"},
        {"Value", ChannelTypeIds::Value, "IN local port"},
        {"Text", ChannelTypeIds::Text, "IN OSC address pattern"},
        {"Value", ChannelTypeIds::Value, "IN argument index"},
        {"Buffer", ChannelTypeIds::Buffer, "OUT last matching message"},
        {"Text", ChannelTypeIds::Text, "OUT address of the last matching message"},
        {"Text", ChannelTypeIds::Text, "OUT type tags of the last matching message"},
    };
    ASSERT_EQ(catcher.GetSlotCount(), 7);
    for (int slot = 0; slot < 7; ++slot) {
        const ChildCreation* record = catcher.GetSlotRecord(slot);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->typeName, rows[slot].typeName) << slot;
        EXPECT_TRUE(record->typeId == rows[slot].typeId) << slot;
        EXPECT_EQ(record->position, slot);
        EXPECT_STREQ(record->description, rows[slot].description) << slot;
        EXPECT_EQ(record->slotOption, 1) << slot;
    }
}

TEST(CatcherModule, FailedStartUpIsSaidAndNothingIsEverBound) {
    sockets::seam::Scope seam;
    sockets::seam::FailStartups(10091, winsock::WSAENETDOWN);
    HostGraph graph;
    auto& catcher = graph.CreateAs<Urk_FloatChannel>("Catcher");
    EXPECT_EQ(graph.sink.Of(lattice::Sink::Diagnostic).back(),
              Diagnostic("Catcher: WSAStartup failed, nothing will be received: ", 10091));
    EXPECT_EQ(catcher.GetFloat(), 0.0f);
    EXPECT_EQ(sockets::seam::GetCounters().socketsOpened, 0);
    graph.Destroy(catcher);
    EXPECT_EQ(sockets::seam::GetCounters().cleanups, 0);
}

TEST(CatcherModule, DependenciesAreTheRunTimeFilesOfTheOtherModules) {
    HostGraph graph;
    auto& catcher = graph.Create("Catcher");
    auto& quipu = graph.Create("Quipu");
    Orb_List catcherList;
    Orb_List quipuList;
    catcher.DoDependencyInit(&catcherList);
    quipu.DoDependencyInit(&quipuList);
    ASSERT_EQ(catcherList.GetCount(), 4);
    ASSERT_EQ(quipuList.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(catcherList.Get(i), quipuList.Get(i));
}

// Without children a Catcher binds 127.0.0.1:5000. The seam stands in for the bind, so that no
// test takes a well-known port from another.
TEST_F(CatcherTest, ListensOnTheDefaultsWithoutChildren) {
    sockets::seam::ReceiveInjected();
    auto& bare = graph.CreateAs<Urk_FloatChannel>("Catcher");
    graph.sink.Clear();
    bare.GetFloat();
    const auto notices = graph.sink.Of(lattice::Sink::Notice);
    ASSERT_EQ(notices.size(), 2u) << ::testing::PrintToString(graph.sink.Messages());
    EXPECT_EQ(notices[0], Notice("Catcher: listening on ", "127.0.0.1:5000"));
    EXPECT_EQ(notices[1].text, "Catcher: receive buffer bytes: ");
    EXPECT_GE(notices[1].number, 64 * 1024);
    EXPECT_TRUE(graph.sink.Of(lattice::Sink::Diagnostic).empty());

    // Every address matches, and the value is the first argument.
    const Bytes datagram = Message("/any/where", 2.5f);
    sockets::seam::InjectDatagram(datagram.data(), datagram.size());
    EXPECT_EQ(bare.GetFloat(), 2.5f);
}

// Copies share no socket: a copy binds its own at its first evaluation, and so meets its
// source's port taken (said once); once the source is gone, the copy's retry takes the port.
TEST_F(CatcherTest, CopyBindsItsOwnSocketAndMeetsItsSourcesPortTakenOnce) {
    pattern.SetText("/copy/*");
    ASSERT_TRUE(Listen());
    hardening::ExportedClass exported(testing_support::ModulePath("Catcher"), "Catcher",
                                      sizeof(Catcher));
    Urk_FloatChannel* copy = exported.CopyOf(catcher);
    graph.Adopt(copy);
    graph.sink.Clear();
    copy->GetFloat();
    copy->GetFloat();
    const std::string target = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(graph.sink.Messages(),
              (std::vector<testing_support::Message>{Diagnostic(
                  "Catcher: bind to " + target + " failed: ", -winsock::WSAEADDRINUSE)}));

    sender.Send(port, Message("/copy/a", 7.0f));
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 7.0f);

    graph.Destroy(catcher);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    graph.sink.Clear();
    while (graph.sink.Of(lattice::Sink::Notice).empty() &&
           std::chrono::steady_clock::now() < deadline) {
        copy->GetFloat();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(graph.sink.Of(lattice::Sink::Notice).empty());
    EXPECT_EQ(graph.sink.Of(lattice::Sink::Notice).front(),
              Notice("Catcher: listening on ", target));
    // The copy took the source's pattern, but none of what the source received.
    sender.Send(port, Message("/other", 1.0f));
    sender.Send(port, Message("/copy/b", 9.0f));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (copy->GetFloat() != 9.0f && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(copy->GetStoredFloat(), 9.0f);

    // Every socket and start-up given back once; the test's sender still holds one of each.
    graph.Destroy(*copy);
    const sockets::seam::Counters counters = sockets::seam::GetCounters();
    EXPECT_EQ(counters.socketsOpened - counters.socketsClosed, 1);
    EXPECT_EQ(counters.startups - counters.cleanups, 1);
}

// Assignment gives back the target's own socket at once and takes the source's target; like a
// copy, the target binds a socket of its own at its next evaluation, and meets the port taken.
TEST_F(CatcherTest, AssignmentGivesBackTheTargetsSocketAndTakesTheSourcesTarget) {
    ASSERT_TRUE(Listen());
    auto& target = graph.CreateAs<Urk_FloatChannel>("Catcher");
    const std::uint16_t targetPort = FreeLoopbackPort();
    target.LinkChild(1, &graph.Value("target port", targetPort));
    target.GetFloat();
    const long closedBefore = sockets::seam::GetCounters().socketsClosed;

    hardening::ExportedClass exported(testing_support::ModulePath("Catcher"), "Catcher",
                                      sizeof(Catcher));
    exported.Assign(target, catcher);
    EXPECT_EQ(sockets::seam::GetCounters().socketsClosed, closedBefore + 1);
    // The host's part of the assignment links the source's children into the target.
    graph.sink.Clear();
    target.GetFloat();
    target.GetFloat();
    EXPECT_EQ(graph.sink.Messages(),
              (std::vector<testing_support::Message>{
                  Diagnostic("Catcher: bind to 127.0.0.1:" + std::to_string(port) + " failed: ",
                             -winsock::WSAEADDRINUSE)}));
    // The source still receives on its own socket.
    sender.Send(port, Message("/still", 2.0f));
    ASSERT_TRUE(EvaluateUntilMatch());
    EXPECT_EQ(catcher.GetStoredFloat(), 2.0f);
}

} // namespace
} // namespace catcher_tests
