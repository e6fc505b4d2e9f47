/*
 * Checks the life of a sender channel: its type record and slots, what construction, copying,
 * assignment and destruction do, and how start-ups and sockets stay in balance. Tests read two
 * shared records, the engine's messages and the socket library's journal of start-ups, opens,
 * closes and clean-ups, and compare lengths taken before an operation with those after it to prove
 * order. The start-up belongs to construction, while the socket is opened at an evaluation.
 * Failure settings are shared state too, so they have to be in force before the step they should
 * hit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BuildDate.h"
#include "Fields.h"
#include "SlingerTesting.h"
#include "lattice/Allocator.h"
#include "lattice/ChannelType.h"
#include "lattice/DataChannels.h"
#include "lattice/Guid.h"
#include "lattice/ModuleLoader.h"
#include "lattice/Support.h"
#include "sockets/SocketSeam.h"
#include "sockets/WinSock.h"

namespace slinger_tests {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Diagnostic;
using testing_support::Message;
using testing_support::ModulePath;
using testing_support::Notice;
using testing_support::PaddedField;
using testing_support::WholeField;
namespace seam = sockets::seam;
using Event = seam::Event;

constexpr Guid kSlingerId{
    0x790686C7, 0x9046, 0x42B5, {0x91, 0xE9, 0xB6, 0x19, 0x8E, 0x9A, 0x54, 0x8A}};

// Watches an engine's messages together with a channel under construction and the socket
// library's journal, to tell what happened before what.
class ConstructionObserver : public lattice::SinkObserver {
public:
    // One message with the state at the moment it arrived: slots declared so far and journal
    // entries so far.
    struct Seen {
        Message message;
        int slotsDeclared;
        std::size_t journalLength;
    };

    // The watched channel may still be unbuilt memory here; the pointer is stored and not used
    // until a message arrives. Null means slots are not counted.
    explicit ConstructionObserver(Orb_Channel* watched) : watched(watched) {}
    void OnMessage(const lattice::SinkMessage& message) override {
        // A recorder used for one message turns the sink's form into the Message type that the
        // tests compare.
        testing_support::SinkRecorder one;
        one.OnMessage(message);
        // The slot count is read during the constructor's own messages, so the base part of the
        // channel has to be built before the first of them.
        seen.push_back(Seen{one.Messages().front(), watched ? watched->GetSlotCount() : 0,
                            seam::Journal().size()});
    }

    Orb_Channel* watched;
    std::vector<Seen> seen;
};

TEST(SlingerModule, TypeRecordNamesSlingerOnEveryCall) {
    testing_support::HostGraph graph;
    lattice::Module& module = graph.Load("Slinger");
    ChannelType* first = module.GetType();
    ChannelType* second = module.GetType();
    // Both calls must give the same record, so the checks below on the second pointer also show
    // that the repeat call left the fields intact.
    ASSERT_EQ(first, second);
    // The rest of the array is zero-filled, so comparing all 80 bytes also catches leftovers
    // behind the name.
    char expectedName[80] = "Slinger";
    EXPECT_EQ(std::memcmp(second->typeName, expectedName, sizeof expectedName), 0);
    EXPECT_EQ(second->typeId, kSlingerId);
    EXPECT_EQ(second->baseTypeId, ChannelTypeIds::Value);
    EXPECT_EQ(second->typeWord1, ChannelType::kUnsetTypeWord);
    EXPECT_EQ(second->typeWord2, ChannelType::kUnsetTypeWord);
    EXPECT_EQ(second->typeWord3, 1);
    EXPECT_EQ(second->typeWord4, ChannelType::kUnsetTypeWord);
    EXPECT_EQ(second->typeWord5, 0);
}

TEST(SlingerModule, DeclaresTheEightSlots) {
    // Declared ahead of the graph, so it goes out of scope after the graph and outlasts it.
    seam::Scope clean;
    testing_support::HostGraph graph;
    Orb_Channel& sender = graph.Create("Slinger");
    struct Row {
        const char* typeName;
        Guid typeId;
        const char* description;
    };
    const Row rows[] = {
        {"Text", ChannelTypeIds::Text, "IN remote IP address"},
        {"Value", ChannelTypeIds::Value, "IN remote port"},
        {"Value", ChannelTypeIds::Value, "IN interpretation encodeMode (value)"},
        {"Text", ChannelTypeIds::Text, "IN data (text)"},
        {"Value", ChannelTypeIds::Value, "IN data (value)"},
        {"Value Vector", ChannelTypeIds::ValueVector, "IN data (vector)"},
        {"Matrix", ChannelTypeIds::Matrix, "IN  data (matrix)"},
        {"Buffer", ChannelTypeIds::Buffer, "IN buffer"},
    };
    ASSERT_EQ(sender.GetSlotCount(), 8);
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        const ChildCreation* record = sender.GetSlotRecord(slot);
        ASSERT_NE(record, nullptr);
        // The same record serves every slot: no byte of an earlier slot's texts may remain.
        EXPECT_EQ(WholeField(record->typeName), PaddedField<80>(rows[slot].typeName));
        EXPECT_EQ(record->typeId, rows[slot].typeId);
        EXPECT_EQ(record->position, slot);
        EXPECT_EQ(WholeField(record->description), PaddedField<100>(rows[slot].description));
        EXPECT_EQ(record->slotOption, 1);
        EXPECT_EQ(record->baseTypeId, ChannelTypeIds::AnyType);
        EXPECT_EQ(record->slotGuid, ChannelTypeIds::None);
        EXPECT_EQ(record->slotByte1, 0);
        EXPECT_EQ(record->slotByte2, 0);
        EXPECT_EQ(record->slotWord, 0);
        EXPECT_EQ(record->typeWord1, ChannelType::kUnsetTypeWord);
        EXPECT_EQ(record->typeWord5, ChannelType::kUnsetTypeWord);
    }
}

TEST(SlingerModule, AnnouncesItselfBeforeDeclaringSlotsOrStartingSockets) {
    seam::Scope clean;
    testing_support::HostGraph graph;
    graph.Load("Slinger");
    ExportedSlinger exported(ModulePath("Slinger"));
    void* memory = ExportedSlinger::Allocate();
    // Construction is split from allocation here so that the observer can hold the channel's
    // address before its constructor runs and see the messages sent from inside it.
    ConstructionObserver observer(ExportedSlinger::BaseAt(memory));
    graph.engine.SetObserver(&observer);
    Urk_FloatChannel& sender = graph.Adopt(exported.ConstructAt(memory));
    // The graph's own sink takes over again before the observer, a local declared after the graph,
    // goes away.
    graph.engine.SetObserver(&graph.sink);
    observer.watched = nullptr;

    ASSERT_EQ(observer.seen.size(), 4u);
    EXPECT_EQ(observer.seen[0].message, Notice(" "));
    EXPECT_EQ(observer.seen[1].message, Notice("Plug-in ", "Slinger"));
    EXPECT_EQ(observer.seen[2].message.sink, lattice::Sink::Notice);
    EXPECT_EQ(observer.seen[2].message.form, lattice::SinkMessage::Form::TextText);
    EXPECT_THAT(observer.seen[2].message.second, testing_support::IsBuildDate());
    EXPECT_EQ(observer.seen[3].message,
              Diagnostic("instance= ", ExportedSlinger::InstanceNumber(sender)));
    for (const auto& seen : observer.seen) {
        // Zero for every message: no slot was declared and no start-up logged while the sender was
        // still announcing itself.
        EXPECT_EQ(seen.slotsDeclared, 0) << seen.message;
        EXPECT_EQ(seen.journalLength, 0u) << seen.message;
    }
    EXPECT_EQ(sender.GetSlotCount(), 8);
    // The -1 marks an event that concerns no socket. Construction ends with the start-up and opens
    // nothing.
    EXPECT_THAT(seam::Journal(), ElementsAre(Event{Event::Startup, -1}));
}

// Instance numbers count within one loaded module. A private copy of the module file is a module
// of its own, loaded fresh, whatever earlier tests left in the shared one.
class FreshModule {
public:
    FreshModule() {
        // The process id keeps parallel test runs apart and the counter keeps copies within one
        // run apart, since the loader must see a path it has not loaded.
        directory = std::filesystem::temp_directory_path() /
                    ("slinger-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(directory);
        path = (directory / ("Slinger" LATTICE_MODULE_SUFFIX)).string();
        std::filesystem::copy_file(ModulePath("Slinger"), path);
    }
    ~FreshModule() { std::filesystem::remove_all(directory); }

    std::filesystem::path directory;
    std::string path;
    static inline int made = 0;
};

TEST(SlingerModule, InstancesAreNumberedFromOneAndCopiesCarryTheirSourcesNumber) {
    seam::Scope clean;
    // Declared before the module pointer, so the directory is removed after that pointer has been
    // released.
    FreshModule file;
    std::string error;
    std::unique_ptr<lattice::Module> module = lattice::Module::Open(file.path, error);
    ASSERT_TRUE(module) << error;
    {
        // The inner block ends the graph and its channels while the module that holds their code
        // is still open.
        testing_support::HostGraph graph;
        ExportedSlinger exported(file.path);
        auto& first = graph.Adopt(static_cast<Urk_FloatChannel*>(module->CreateChannel()));
        auto& second = graph.Adopt(static_cast<Urk_FloatChannel*>(module->CreateChannel()));
        EXPECT_EQ(graph.sink.Of(lattice::Sink::Diagnostic),
                  (std::vector<Message>{Diagnostic("instance= ", 1), Diagnostic("instance= ", 2)}));
        EXPECT_EQ(ExportedSlinger::InstanceNumber(first), 1);
        EXPECT_EQ(ExportedSlinger::InstanceNumber(second), 2);

        graph.sink.Clear();
        auto& copy = graph.Adopt(exported.CopyOf(first));
        // The copy says 1, its source's number, and sent no message; a fresh number would have
        // been 3.
        EXPECT_EQ(ExportedSlinger::InstanceNumber(copy), 1);
        // Assignment carries the number too, so first now reads 2 just as second does.
        exported.Assign(first, second);
        EXPECT_EQ(ExportedSlinger::InstanceNumber(first), 2);
        EXPECT_THAT(graph.sink.Messages(), IsEmpty());

        // Copies do not count.
        graph.Adopt(module->CreateChannel());
        // The copy made before this channel took no number, so the next one is 3.
        EXPECT_EQ(graph.sink.Of(lattice::Sink::Diagnostic),
                  (std::vector<Message>{Diagnostic("instance= ", 3)}));
    }
}

TEST(SlingerModule, ExhaustedAllocatorGivesNoChannelAndNoStartUp) {
    seam::Scope clean;
    testing_support::HostGraph graph;
    lattice::Module& module = graph.Load("Slinger");
    // Set after the module is loaded, so the failure meets the channel's own allocation.
    lattice::allocator::FailAfter(0);
    Orb_Channel* channel = module.CreateChannel();
    // Put back at once, before any check, so that later allocations are not refused as well.
    lattice::allocator::FailAfter(-1);
    EXPECT_EQ(channel, nullptr);
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
    EXPECT_THAT(seam::Journal(), IsEmpty());
}

TEST_F(SenderTest, DestructorSpeaksThenClosesTheSocketThenEndsTheStartUp) {
    Urk_FloatChannel& sender = TargetedSender();
    sender.GetFloat();
    // Sends leave no journal entry, so the last one after an evaluation is the opening of the
    // socket.
    const int socket = seam::Journal().back().socket;
    const std::size_t before = seam::Journal().size();
    ConstructionObserver observer(nullptr);
    graph.engine.SetObserver(&observer);
    graph.Destroy(sender);
    graph.engine.SetObserver(&graph.sink);

    ASSERT_EQ(observer.seen.size(), 1u);
    EXPECT_EQ(observer.seen[0].message, Diagnostic("Slinger: destructor call ..."));
    // The journal had not grown when the message came, so it precedes both the close and the
    // clean-up.
    EXPECT_EQ(observer.seen[0].journalLength, before);
    const auto journal = seam::Journal();
    ASSERT_EQ(journal.size(), before + 2);
    EXPECT_EQ(journal[before], (Event{Event::Close, socket}));
    EXPECT_EQ(journal[before + 1], (Event{Event::Cleanup, -1}));
    ExpectEverythingReleasedOnce();
}

TEST_F(SenderTest, FailedStartUpKeepsItsCodeAsTheValueAndSendsNothing) {
    constexpr int kCode = 10091;
    // Has to come before the sender is made, because the start-up runs in the constructor. Two
    // numbers are told apart below: the start-up's code, which becomes the value, and the error,
    // which the message shows negated.
    seam::FailStartups(kCode, winsock::WSAENETDOWN);
    Urk_TextChannel* address;
    Urk_FloatChannel* port;
    Urk_FloatChannel& sender = TargetedSender(address, port);
    const std::int32_t number = ExportedSlinger::InstanceNumber(sender);
    const auto& messages = graph.sink.Messages();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[3], Diagnostic("instance= ", number));
    EXPECT_EQ(messages[4], Diagnostic("Slinger -> ", number));
    EXPECT_EQ(messages[5], Diagnostic("Slinger: WSAstartup failed: ", -winsock::WSAENETDOWN));
    // The code is not stored yet; it appears with the first evaluation.
    EXPECT_EQ(sender.GetStoredFloat(), 0.0f);

    sender.LinkChild(3, &graph.Text("text", "never sent"));
    graph.sink.Clear();
    // Set-ups still run and say so; the value stays the start-up's code.
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(kCode));
    EXPECT_EQ(graph.sink.Messages(), FirstSetUpMessages());
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(kCode));
    port->SetFloat(9);
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(kCode));
    EXPECT_FALSE(receiver.HasPending());
    EXPECT_EQ(seam::GetCounters().sends, 0);

    graph.Destroy(sender);
    EXPECT_EQ(seam::GetCounters().startups, 0);
    // A start-up that failed is not ended, so no clean-up may be counted.
    EXPECT_EQ(seam::GetCounters().cleanups, 0);
    ExpectEverythingReleasedOnce();
}

TEST_F(SenderTest, DependenciesAndPersistenceAreTheHostsOwn) {
    Urk_FloatChannel& sender = NewSender();
    Orb_List list;
    sender.DoDependencyInit(&list);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_STREQ(list.Get(0), "MSVCR80.DLL");
    EXPECT_STREQ(list.Get(1), "MSVCP80.DLL");
    EXPECT_STREQ(list.Get(2), "MSVCM80.DLL");
    EXPECT_STREQ(list.Get(3), "Microsoft.VC80.CRT.manifest");

    OrbFileSaver saver;
    ASSERT_TRUE(sender.SaveChannel(saver));
    OrbFileSaver plain;
    Urk_FloatChannel& host = graph.Value("Slinger", 0.0f);
    // The plain Value channel gets the same name and number, so equal bytes mean the sender adds
    // nothing of its own to the file.
    host.SetFloat(sender.GetStoredFloat());
    ASSERT_TRUE(host.SaveChannel(plain));
    EXPECT_EQ(saver.Bytes(), plain.Bytes());
    Urk_FloatChannel& loaded = NewSender();
    OrbFileLoader loader(saver.Bytes());
    EXPECT_TRUE(loaded.LoadChannel(loader, nullptr));
    EXPECT_TRUE(loader.AtEnd());
}

// Copies and assignment, made through the class's exported operations as the host makes them.
class CopyTest : public SenderTest {
protected:
    // The path comes from a call that first loads the module into the base fixture's graph, which
    // is already built at this point.
    CopyTest() : exported(LoadedModulePath()) {}
    std::string LoadedModulePath() {
        graph.Load("Slinger");
        return ModulePath("Slinger");
    }
    ExportedSlinger exported;
};

TEST_F(CopyTest, CopyMakesItsOwnStartUpAndSocketAndBothKeepSending) {
    Urk_FloatChannel& source = TargetedSender();
    source.LinkChild(3, &graph.Text("text", "ab"));
    source.GetFloat();
    // Takes the source's datagram off the receiver, so the next one read is the copy's.
    ASSERT_TRUE(receiver.Receive());
    graph.sink.Clear();
    const std::size_t before = seam::Journal().size();

    Urk_FloatChannel& copy = graph.Adopt(exported.CopyOf(source));
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
    EXPECT_EQ(ExportedSlinger::InstanceNumber(copy), ExportedSlinger::InstanceNumber(source));
    const auto journal = seam::Journal();
    // One new entry: the copy made its start-up and has no socket yet, nor does it share the
    // source's.
    ASSERT_EQ(journal.size(), before + 1);
    EXPECT_EQ(journal.back(), (Event{Event::Startup, -1}));

    // The copy sets up for the target it took over at its first evaluation.
    EXPECT_EQ(copy.GetFloat(), 2.0f);
    EXPECT_EQ(receiver.Receive().value_or(std::vector<unsigned char>{}),
              (std::vector<unsigned char>{'a', 'b'}));
    EXPECT_EQ(seam::Journal().back().kind, Event::Open);
    EXPECT_EQ(source.GetFloat(), 2.0f);
    EXPECT_TRUE(receiver.Receive());

    graph.Destroy(source);
    // The source's socket is closed by now; the copy can send because its own was opened
    // separately.
    EXPECT_EQ(copy.GetFloat(), 2.0f);
    EXPECT_TRUE(receiver.Receive());
    graph.Destroy(copy);
    ExpectEverythingReleasedOnce();
}

TEST_F(CopyTest, AssignmentReleasesWhatTheTargetHeldAndTakesTheSourcesTarget) {
    Urk_FloatChannel& target = TargetedSender();
    target.GetFloat();
    ASSERT_TRUE(receiver.Receive());
    const int targetSocket = seam::Journal().back().socket;

    testing_support::LoopbackReceiver other;
    Urk_FloatChannel& source = NewSender();
    source.LinkChild(0, &graph.Text("address", "127.0.0.1"));
    source.LinkChild(1, &graph.Value("port", other.Port()));
    source.GetFloat();
    ASSERT_TRUE(other.Receive());
    const std::size_t before = seam::Journal().size();

    exported.Assign(target, source);
    const auto journal = seam::Journal();
    // Three entries and no open: the target gives up its socket and start-up, takes a new
    // start-up, and opens a socket at the next evaluation.
    ASSERT_EQ(journal.size(), before + 3);
    EXPECT_EQ(journal[before], (Event{Event::Close, targetSocket}));
    EXPECT_EQ(journal[before + 1], (Event{Event::Cleanup, -1}));
    EXPECT_EQ(journal[before + 2], (Event{Event::Startup, -1}));

    target.GetFloat();
    EXPECT_TRUE(other.Receive());
    EXPECT_FALSE(receiver.HasPending());

    // Assigning a channel to itself changes nothing.
    const std::size_t length = seam::Journal().size();
    exported.Assign(target, target);
    // If self-assignment went through the release step, a close and a clean-up would be added
    // here.
    EXPECT_EQ(seam::Journal().size(), length);
    target.GetFloat();
    EXPECT_TRUE(other.Receive());

    graph.Destroy(target);
    graph.Destroy(source);
    ExpectEverythingReleasedOnce();
}

TEST_F(CopyTest, NotReadyChannelsNeverStartOrEndTheLibrary) {
    constexpr int kCode = 10091;
    seam::FailStartups(kCode, winsock::WSAENETDOWN);
    Urk_FloatChannel& notReady = NewSender();
    seam::Reset(); // from here every start-up would succeed and be seen
    Urk_FloatChannel& ready = TargetedSender();

    Urk_FloatChannel& copy = graph.Adopt(exported.CopyOf(notReady));
    // Start-ups would succeed now, yet the copy keeps the code it took over instead of trying
    // again.
    EXPECT_EQ(copy.GetFloat(), static_cast<float>(kCode));
    Urk_FloatChannel& assigned = graph.Adopt(exported.CopyOf(ready));
    // The target held a start-up from copying ready; taking over a not-ready source ends it and
    // starts none.
    exported.Assign(assigned, notReady);
    EXPECT_EQ(assigned.GetFloat(), static_cast<float>(kCode));
    // A not-ready target held no start-up and gives none back; it takes one from a ready source.
    exported.Assign(notReady, ready);
    // Zero is the length of an empty datagram, which does arrive, and not the old start-up code.
    EXPECT_EQ(notReady.GetFloat(), 0.0f);
    EXPECT_TRUE(receiver.Receive());

    graph.Destroy(assigned);
    graph.Destroy(copy);
    graph.Destroy(ready);
    graph.Destroy(notReady);
    const seam::Counters counters = seam::GetCounters();
    EXPECT_EQ(counters.startups, 3); // ready, the copy of ready, notReady after its assignment
    // The matching three clean-ups come from the assignment to assigned and from destroying ready
    // and notReady.
    ExpectEverythingReleasedOnce();
}

} // namespace
} // namespace slinger_tests
