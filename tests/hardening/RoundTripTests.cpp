/*
 * Checks what the encoder channel writes against a reference encoding and independent decoders.
 * The first test pins the reference encoder to fixed bytes, because the random test trusts it. For
 * the random test, the fixture wires one encoder to its output and input channels once, then
 * refills the argument slot for each message while building the expected OscMessage alongside.
 * Reading the encoder's float comes first in each round; the size, buffer bytes, decoded arguments
 * and type tag text are then all compared with that one expectation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "HostGraph.h"
#include "OscCodec.h"
#include "lattice/DataChannels.h"

namespace {

using hardening::OscArgument;
using hardening::OscMessage;
using testing_support::HostGraph;

// The checks below stand on the reference encoder; it first has to give the bytes OSC 1.0
// defines for a few messages whose bytes are known.
TEST(RoundTrip, ReferenceEncodingGivesTheKnownBytes) {
    struct Case {
        OscMessage message;
        std::vector<unsigned char> bytes;
    };
    // Each text takes at least one NUL and is padded to 4 bytes: "/a" fills 4, "/ping" fills 8, an
    // empty string argument still takes 4. A message without arguments keeps its "," and three
    // NULs.
    const Case cases[] = {
        {{"/a", {OscArgument::Float(1.5f)}},
         {0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0xC0, 0, 0}},
        {{"/a", {OscArgument::Int(-2)}},
         {0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {{"/t", {OscArgument::String("")}}, {0x2F, 0x74, 0, 0, 0x2C, 0x73, 0, 0, 0, 0, 0, 0}},
        {{"/ping", {}}, {0x2F, 0x70, 0x69, 0x6E, 0x67, 0, 0, 0, 0x2C, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hardening::EncodeReference(c.message), c.bytes) << c.message;
        EXPECT_EQ(hardening::EncodedSize(c.message), c.bytes.size()) << c.message;
    }
}

// A pool of argument channels reused from message to message, so ten thousand messages need
// no more channels than the largest one.
class RandomMessages : public ::testing::Test {
protected:
    // A message has at most 11 arguments and each takes one channel from one pool, so the highest
    // index used is 10. Raising the argument limit past this size would run off the vectors.
    static constexpr int kPool = 24;

    void SetUp() override {
        quipu = &graph.CreateAs<Urk_FloatChannel>("Quipu");
        buffer = &graph.Buffer("message");
        address = &graph.Text("address", nullptr);
        typeTag = &graph.Text("type tags", nullptr);
        // Slot 0 takes the output buffer, 1 the address, 3 the type tag text; slot 2 is left for
        // the arguments of each message.
        quipu->LinkChild(0, buffer);
        quipu->LinkChild(1, address);
        quipu->LinkChild(3, typeTag);
        for (int i = 0; i < kPool; ++i) {
            values.push_back(&graph.Value("x", 0.0f));
            vectors.push_back(&graph.Vector("v", 0, 0, 0));
            texts.push_back(&graph.Text("s", nullptr));
        }
    }

    std::string PrintableText(std::size_t length) {
        // The range leaves out NUL, which would end the text early in SetText(c_str()) and which
        // EncodeReference does not accept.
        std::uniform_int_distribution<int> character(0x20, 0x7E);
        std::string text(length, ' ');
        for (char& c : text)
            c = static_cast<char>(character(random));
        return text;
    }

    float RandomFloat() {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // Infinities, subnormals and both zeros pass through, but all NaN patterns become one
        // quiet NaN, so the bitwise comparison never depends on a signalling NaN surviving a copy.
        return std::isnan(value) ? std::numeric_limits<float>::quiet_NaN() : value;
    }

    // Links a random set of arguments and returns the message they must give, within the
    // message's 1536 bytes.
    OscMessage LinkRandomMessage() {
        // Later links move down when position 0 goes, so removing the first until none is left
        // empties the slot. The channels themselves stay in the pools.
        while (quipu->GetLinkCount(2) > 0)
            quipu->UnlinkChild(2, 0);
        OscMessage message;
        // The longest address has 60 characters and encodes to 64 bytes. With eleven 99-character
        // texts at 100 bytes each and 16 bytes of type tags, the largest message is 1180 bytes.
        message.address = "/" + PrintableText(random() % 60);
        address->SetText(message.address.c_str());
        std::uniform_int_distribution<int> kind(0, 3);
        const int count = static_cast<int>(random() % 12);
        // Cases 0 and 1 share one counter, so a channel is never linked twice in a message, where
        // the second SetFloat would overwrite the first argument's value.
        int usedValues = 0, usedVectors = 0, usedTexts = 0;
        for (int i = 0; i < count; ++i) {
            switch (kind(random)) {
            case 0: { // float
                Urk_FloatChannel* value = values[usedValues++];
                const float number = RandomFloat();
                // The name has to be set again: this channel may still be called "index" from an
                // earlier message, and would then be expected as an int32.
                value->SetChannelName("x");
                value->SetFloat(number);
                quipu->LinkChild(2, value);
                message.arguments.push_back(OscArgument::Float(number));
                break;
            }
            case 1: { // int32 from a whole number the float holds exactly
                Urk_FloatChannel* value = values[usedValues++];
                // Gives -8388608 to 8388607. The cast comes before the subtraction so that the
                // result can go negative.
                const auto whole = static_cast<std::int32_t>(random() % (1 << 24)) - (1 << 23);
                value->SetChannelName(random() % 2 ? "Index" : "index");
                value->SetFloat(static_cast<float>(whole));
                quipu->LinkChild(2, value);
                message.arguments.push_back(OscArgument::Int(whole));
                break;
            }
            case 2: {
                Urk_VectorChannel* vector = vectors[usedVectors++];
                const Orb_Vector v{{RandomFloat(), RandomFloat(), RandomFloat()}};
                vector->SetVector(v);
                quipu->LinkChild(2, vector);
                for (float component : v.v)
                    message.arguments.push_back(OscArgument::Float(component));
                break;
            }
            default: {
                Urk_TextChannel* text = texts[usedTexts++];
                const std::string content = PrintableText(random() % 100);
                text->SetText(content.c_str());
                quipu->LinkChild(2, text);
                message.arguments.push_back(OscArgument::String(content));
            }
            }
        }
        return message;
    }

    HostGraph graph;
    // The fixed seed repeats the same sequence on each run of a build, so a message number in a
    // failure can be reproduced.
    std::mt19937 random{20121018};
    Urk_FloatChannel* quipu = nullptr;
    Urk_BufferChannel* buffer = nullptr;
    Urk_TextChannel* address = nullptr;
    Urk_TextChannel* typeTag = nullptr;
    std::vector<Urk_FloatChannel*> values;
    std::vector<Urk_VectorChannel*> vectors;
    std::vector<Urk_TextChannel*> texts;
};

TEST_F(RandomMessages, TenThousandDecodeToTheirArgumentsWithEveryIndependentDecoder) {
    constexpr int kMessages = 10000;
    for (int n = 0; n < kMessages; ++n) {
        const OscMessage expected = LinkRandomMessage();
        const float size = quipu->GetFloat();
        ASSERT_EQ(size, static_cast<float>(hardening::EncodedSize(expected)))
            << "message " << n << ": " << expected;

        const auto* bytes = static_cast<const unsigned char*>(buffer->GetBufferData());
        const auto length = static_cast<std::size_t>(buffer->GetBufferSize());
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(std::vector<unsigned char>(bytes, bytes + length),
                  hardening::EncodeReference(expected))
            << "message " << n << ": " << expected;

        for (const hardening::Decoder& decoder : hardening::IndependentDecoders()) {
            std::string error;
            const auto decoded = decoder.decode(bytes, length, &error);
            ASSERT_TRUE(decoded.has_value()) << decoder.name << ", message " << n << ": " << error;
            ASSERT_EQ(*decoded, expected) << decoder.name << ", message " << n;
        }

        ASSERT_NE(typeTag->GetText(), nullptr);
        ASSERT_EQ(std::string(typeTag->GetText()), expected.TypeTags()) << "message " << n;
    }
}

} // namespace
