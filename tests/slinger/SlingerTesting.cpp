/*
 * Runs the constructors and assignment that a loaded module exports, and holds the checks and
 * fixtures the sender tests share. ExportedSlinger looks up its three entry points once, when it
 * is constructed; construction and copying then take raw memory from the host's allocator and run
 * one of them in it. ExpectEverythingReleasedOnce replays the socket journal in order, and
 * SenderTest points a sender at the receiver through two linked child channels.
 */
#include "SlingerTesting.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "slinger/Slinger.h"

namespace slinger_tests {

using testing_support::Diagnostic;
using testing_support::Message;
using testing_support::Notice;

// Itanium names (which MinGW's compiler uses too) of Slinger::Slinger(), the copy constructor and
// the copy assignment.
ExportedSlinger::ExportedSlinger(const std::string& modulePath)
    : module(modulePath), defaultConstructor(reinterpret_cast<decltype(defaultConstructor)>(
                              module.Symbol("_ZN7SlingerC1Ev"))),
      copyConstructor(
          reinterpret_cast<decltype(copyConstructor)>(module.Symbol("_ZN7SlingerC1ERKS_"))),
      assignment(reinterpret_cast<decltype(assignment)>(module.Symbol("_ZN7SlingeraSERKS_"))) {}

void* ExportedSlinger::Allocate() {
    // Calling the operator by name yields raw memory and runs no constructor, so the module's
    // exported one can be the first to touch it.
    void* memory = DllInterface::operator new(sizeof(Slinger));
    if (memory == nullptr)
        throw std::runtime_error("the host's allocator is exhausted");
    return memory;
}

Urk_FloatChannel* ExportedSlinger::ConstructAt(void* memory) const {
    defaultConstructor(memory);
    // The memory starts with a whole Slinger, so the pointer is typed as that first and then
    // converted to the base; casting straight from void* would skip any base offset.
    return static_cast<Slinger*>(memory);
}

Orb_Channel* ExportedSlinger::BaseAt(void* memory) {
    return static_cast<Slinger*>(memory);
}

Urk_FloatChannel* ExportedSlinger::Construct() const {
    return ConstructAt(Allocate());
}

Urk_FloatChannel* ExportedSlinger::CopyOf(Urk_FloatChannel& source) const {
    void* memory = Allocate();
    // The exported function takes an untyped address, so the cast back to Slinger must happen
    // here. It holds only if the source really is a Slinger, as nothing checks it.
    copyConstructor(memory, static_cast<Slinger*>(&source));
    return static_cast<Slinger*>(memory);
}

void ExportedSlinger::Assign(Urk_FloatChannel& target, const Urk_FloatChannel& source) const {
    assignment(static_cast<Slinger*>(&target), static_cast<const Slinger*>(&source));
}

std::int32_t ExportedSlinger::InstanceNumber(Urk_FloatChannel& channel) {
    return static_cast<Slinger&>(channel).InstanceNumber();
}

void ExpectEverythingReleasedOnce() {
    using sockets::seam::Event;
    // Looking up an unseen socket inserts false, so a first open passes and a close without an
    // open fails. A number reused after its close, as in open 5, close 5, open 5, close 5, is
    // accepted.
    std::map<int, bool> open;
    long startups = 0;
    long cleanups = 0;
    for (const Event& event : sockets::seam::Journal()) {
        switch (event.kind) {
        case Event::Open:
            EXPECT_FALSE(open[event.socket]) << "socket " << event.socket << " opened twice";
            open[event.socket] = true;
            break;
        case Event::Close:
            EXPECT_TRUE(open[event.socket]) << "socket " << event.socket << " closed twice";
            open[event.socket] = false;
            break;
        case Event::Startup:
            ++startups;
            break;
        case Event::Cleanup:
            ++cleanups;
            // Checked at each clean-up, because a clean-up followed by a start-up would still
            // balance in the totals below.
            EXPECT_LE(cleanups, startups) << "a clean-up without a start-up";
            break;
        }
    }
    for (const auto& [socket, isOpen] : open)
        EXPECT_FALSE(isOpen) << "socket " << socket << " never closed";
    EXPECT_EQ(startups, cleanups);
    const sockets::seam::Counters counters = sockets::seam::GetCounters();
    EXPECT_EQ(counters.socketsOpened, counters.socketsClosed);
    EXPECT_EQ(counters.startups, counters.cleanups);
}

std::vector<unsigned char> FloatBytes(std::initializer_list<float> values) {
    std::vector<unsigned char> bytes;
    for (float value : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // Shifting takes the lowest byte first whatever the machine's own byte order: 1.0f has the
        // bits 0x3F800000 and gives 00 00 80 3F.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
    return bytes;
}

Urk_FloatChannel& SenderTest::TargetedSender() {
    Urk_TextChannel* address;
    Urk_FloatChannel* port;
    return TargetedSender(address, port);
}

// Sets both reference parameters, so the caller can reach the children after they are linked: the
// address at index 0, the port at index 1.
Urk_FloatChannel& SenderTest::TargetedSender(Urk_TextChannel*& address, Urk_FloatChannel*& port) {
    Urk_FloatChannel& sender = NewSender();
    address = &graph.Text("address", "127.0.0.1");
    port = &graph.Value("port", receiver.Port());
    sender.LinkChild(0, address);
    sender.LinkChild(1, port);
    return sender;
}

// The order is part of the expectation: address, port, broadcast option, then completion.
std::vector<Message> SenderTest::FirstSetUpMessages() const {
    return {Notice("Slinger: remote IP:   ", "127.0.0.1"),
            Notice("Slinger: remote Port: ", receiver.Port()), Diagnostic("set SO_BROADCAST OK"),
            Diagnostic("Slinger: socketsetup OK.")};
}

} // namespace slinger_tests
