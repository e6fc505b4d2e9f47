#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostGraph.h"
#include "lattice/DataChannels.h"

namespace quipu_testing {

using Bytes = std::vector<std::uint8_t>;

// A Quipu channel from the built module in its own host graph, with a Buffer child and a
// type-tag child linked; the address pattern and the arguments are up to each test.
struct EncoderGraph {
    EncoderGraph();

    testing_support::HostGraph graph;
    Urk_FloatChannel& quipu;
    Urk_BufferChannel& buffer;
    Urk_TextChannel& typeTags;

    // Links a new Text child as the address pattern; null gives it no text.
    Urk_TextChannel& SetAddress(const char* text);
    // Appends a channel to the argument slot.
    template <class Channel> Channel& Add(Channel& argument) {
        quipu.LinkChild(2, &argument);
        return argument;
    }
    // Forgets the messages of set-up, then evaluates once.
    float Evaluate();

    // What the Buffer child holds.
    Bytes Message();
    // What the type-tag child holds, "<no text>" while it has none.
    std::string TypeTags();
};

// A Value channel that counts its evaluations.
class CountingValue : public Urk_FloatChannel {
public:
    explicit CountingValue(float value) { SetFloat(value); }
    float GetFloat() override {
        ++reads;
        return floatValue;
    }
    int reads = 0;
};

// A Value channel whose evaluation fails with an exception, as a faulty host channel might.
class ThrowingValue : public Urk_FloatChannel {
public:
    float GetFloat() override;
};

// Sets a type record on a host channel (any class takes identifiers that are no host data type).
void SetTypes(Orb_Channel& channel, const Guid& typeId, const Guid& baseTypeId);

// An identifier that is none of the host's.
constexpr Guid kForeignType{
    0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

} // namespace quipu_testing
