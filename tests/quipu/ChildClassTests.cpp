/*
 * Pins down the number frame::ClassifyChild gives for a channel, and what the encoder does with
 * the numbers it has no encoding for. The first table passes channels straight to the classifier.
 * The second links such a channel as the sole argument of a whole encoder and looks at the
 * returned size, the message, the type tags and the diagnostic. Channels with freely chosen
 * identifiers come from ValueTyped, which puts a new type record on an ordinary host Value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EncoderGraph.h"
#include "HostGraph.h"
#include "frame/ChildClass.h"
#include "lattice/Guid.h"

namespace {

using quipu_testing::Bytes;
using quipu_testing::EncoderGraph;
using quipu_testing::kForeignType;
using quipu_testing::SetTypes;
using ::testing::ElementsAre;
using testing_support::Diagnostic;
using testing_support::HostGraph;

using MakeChild = std::function<Orb_Channel*(HostGraph&)>;

// Identifiers one bit away from Value's, in its first and in its last byte: each half of an
// identifier decides.
constexpr Guid kValueButFirstByte{
    0xBE69CCC5, 0xCFC1, 0x4362, {0xAC, 0x81, 0x76, 0x7D, 0x19, 0x9B, 0xBF, 0xC3}};
constexpr Guid kValueButLastByte{
    0xBE69CCC4, 0xCFC1, 0x4362, {0xAC, 0x81, 0x76, 0x7D, 0x19, 0x9B, 0xBF, 0xC2}};

// A host Value channel carrying the given type record.
MakeChild ValueTyped(const Guid& typeId, const Guid& baseTypeId) {
    // The identifiers are captured by copy because the maker runs later, in the test's loop, when
    // a Guid written inside a table row no longer exists.
    return [typeId, baseTypeId](HostGraph& graph) -> Orb_Channel* {
        Orb_Channel& channel = graph.Value("typed", 1.0f);
        SetTypes(channel, typeId, baseTypeId);
        return &channel;
    };
}

TEST(ChildClass, EveryCodeOfTheTable) {
    struct Case {
        const char* child;
        MakeChild make;
        int code;
    };
    // The rows also fix which type decides first. A base type of any gives 0 whatever the own type
    // is. An own type of any leaves a base of Value at 1, but turns an unknown base from -11 into
    // 88.
    const Case cases[] = {
        {"nothing linked", [](HostGraph&) -> Orb_Channel* { return nullptr; }, -2},
        {"base type any, own type foreign", ValueTyped(kForeignType, ChannelTypeIds::AnyType), 0},
        {"base type any, own type any",
         ValueTyped(ChannelTypeIds::AnyType, ChannelTypeIds::AnyType), 0},
        {"host Value", [](HostGraph& g) -> Orb_Channel* { return &g.Value("v", 1.0f); }, 1},
        {"base Value, own type any", ValueTyped(ChannelTypeIds::AnyType, ChannelTypeIds::Value), 1},
        {"a plug-in channel", [](HostGraph& g) -> Orb_Channel* { return &g.Create("Quipu"); }, 1},
        {"host Value Vector", [](HostGraph& g) -> Orb_Channel* { return &g.Vector("v", 0, 0, 0); },
         2},
        {"host Matrix", [](HostGraph& g) -> Orb_Channel* { return &g.Matrix("m"); }, 3},
        {"host Text", [](HostGraph& g) -> Orb_Channel* { return &g.Text("t", "x"); }, 4},
        {"host Buffer", [](HostGraph& g) -> Orb_Channel* { return &g.Buffer("b"); }, 5},
        {"foreign base type, own type any", ValueTyped(ChannelTypeIds::AnyType, kForeignType), 88},
        {"foreign base type and own type", ValueTyped(kForeignType, kForeignType), -11},
        {"null base type", ValueTyped(kForeignType, ChannelTypeIds::None), -11},
        {"base type Value but its first byte", ValueTyped(kForeignType, kValueButFirstByte), -11},
        {"base type Value but its last byte", ValueTyped(kForeignType, kValueButLastByte), -11},
        {"own type any but its last byte, base foreign",
         ValueTyped(
             Guid{0x11111111, 0x1111, 0x1111, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x10}},
             kForeignType),
         -11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        // Each case gets its own graph, declared ahead of the call so that the channel made in it
        // is still there while it is classified.
        HostGraph graph;
        EXPECT_EQ(frame::ClassifyChild(c.make(graph)), c.code);
    }
}

// The codes the encoder cannot use are reported with their number and the argument is left out;
// a message without arguments remains.
TEST(ChildClass, EncoderReportsTheCodesItDoesNotEncode) {
    struct Case {
        const char* child;
        MakeChild make;
        int code;
    };
    const Case cases[] = {
        {"base type any", ValueTyped(kForeignType, ChannelTypeIds::AnyType), 0},
        {"Matrix", [](HostGraph& g) -> Orb_Channel* { return &g.Matrix("m"); }, 3},
        {"Buffer", [](HostGraph& g) -> Orb_Channel* { return &g.Buffer("b"); }, 5},
        {"foreign base type, own type any", ValueTyped(ChannelTypeIds::AnyType, kForeignType), 88},
        {"foreign types", ValueTyped(kForeignType, kForeignType), -11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        EncoderGraph encoder;
        encoder.SetAddress("/c");
        // No row here may give null, since the maker's result is dereferenced at once.
        encoder.Add(*c.make(encoder.graph));
        // Eight bytes are the address "/c" padded to four and the lone comma padded to four; the
        // refused argument adds neither a tag nor data.
        EXPECT_EQ(encoder.Evaluate(), 8.0f);
        EXPECT_THAT(encoder.graph.sink.Messages(),
                    ElementsAre(Diagnostic("Quipu: Not supported content type = ", c.code)));
        EXPECT_EQ(encoder.Message(), (Bytes{0x2F, 0x63, 0, 0, 0x2C, 0, 0, 0}));
        EXPECT_EQ(encoder.TypeTags(), ",");
    }
}

} // namespace
