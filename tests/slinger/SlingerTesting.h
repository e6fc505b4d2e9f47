#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HostGraph.h"
#include "LoadedModule.h"
#include "LoopbackReceiver.h"
#include "lattice/Channel.h"
#include "sockets/SocketSeam.h"

namespace slinger_tests {

// The class Slinger exports whole, reached as a host reaches it: by its exported symbols in the
// loaded module file (the constructors and the assignment), not through InitDLL.
class ExportedSlinger {
public:
    // The module file must already be loaded (it is looked up, not loaded again).
    explicit ExportedSlinger(const std::string& modulePath);
    ExportedSlinger(const ExportedSlinger&) = delete;
    ExportedSlinger& operator=(const ExportedSlinger&) = delete;

    // New channels in the host's allocator; destroy them with delete (or adopt them).
    Urk_FloatChannel* Construct() const;
    // Memory for one channel from the host's allocator, and the default constructor run in it:
    // a test may look at the base part of the channel while its constructor runs.
    static void* Allocate();
    Urk_FloatChannel* ConstructAt(void* memory) const;
    // The host's part of a channel placed at `memory`, usable once the base is built.
    static Orb_Channel* BaseAt(void* memory);
    Urk_FloatChannel* CopyOf(Urk_FloatChannel& source) const;
    void Assign(Urk_FloatChannel& target, const Urk_FloatChannel& source) const;

    static std::int32_t InstanceNumber(Urk_FloatChannel& channel);

private:
    testing_support::LoadedModule module;
    testing_support::MemberFunction<void> defaultConstructor;
    testing_support::MemberFunction<void, const void*> copyConstructor;
    testing_support::MemberFunction<void*, const void*> assignment;
};

// Checks the socket library's journal: every socket opened was closed exactly once, nothing is
// still open, and every start-up was ended by exactly one clean-up.
void ExpectEverythingReleasedOnce();

// The little-endian bytes of floats, as the sender puts them on the wire.
std::vector<unsigned char> FloatBytes(std::initializer_list<float> values);

// A fake host with the real Slinger module and a receiver on loopback. The seam starts and ends
// clean.
class SenderTest : public ::testing::Test {
protected:
    Urk_FloatChannel& NewSender() { return graph.CreateAs<Urk_FloatChannel>("Slinger"); }
    // A sender whose address and port children name the receiver.
    Urk_FloatChannel& TargetedSender();
    Urk_FloatChannel& TargetedSender(Urk_TextChannel*& address, Urk_FloatChannel*& port);
    // The first evaluation's messages for a sender that TargetedSender made.
    std::vector<testing_support::Message> FirstSetUpMessages() const;

    sockets::seam::Scope seam;
    testing_support::HostGraph graph;
    testing_support::LoopbackReceiver receiver;
};

} // namespace slinger_tests
