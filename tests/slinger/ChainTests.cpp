/*
 * Runs the message encoder and the datagram sender as one chain and checks the bytes that arrive
 * on loopback. A test links both modules to one Buffer channel, then evaluates the encoder, which
 * fills it, and the sender, which reads it in mode 4, so the encoder must come first. The table of
 * examples gives the expected bytes, encoder value and type-tag text for a message; the sent value
 * is compared with the byte count. A second test changes an argument between two deliveries on the
 * same chain.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SlingerTesting.h"
#include "lattice/DataChannels.h"

namespace slinger_tests {
namespace {

using Bytes = std::vector<unsigned char>;

// One Buffer channel linked as the encoder's output and as the sender's buffer input (mode 4):
// both modules loaded from their built files, the datagram caught on loopback.
class ChainTest : public SenderTest {
protected:
    struct Chain {
        Orb_Channel& encoder;
        Urk_BufferChannel& buffer;
        Urk_TextChannel& typeTag;
        Urk_FloatChannel& sender;
    };

    Chain MakeChain(const char* addressPattern) {
        Orb_Channel& encoder = graph.Create("Quipu");
        Urk_BufferChannel& buffer = graph.Buffer("message");
        // The type-tag text starts unset, so a refused message can be told from one with no
        // arguments, whose text is a lone comma.
        Urk_TextChannel& typeTag = graph.Text("tags", nullptr);
        encoder.LinkChild(0, &buffer);
        encoder.LinkChild(1, &graph.Text("address", addressPattern));
        encoder.LinkChild(3, &typeTag);
        Urk_FloatChannel& sender = TargetedSender();
        sender.LinkChild(2, &graph.Value("mode", 4.0f));
        sender.LinkChild(7, &buffer);
        return Chain{encoder, buffer, typeTag, sender};
    }

    // Evaluates the encoder, then the sender, and gives what arrived.
    Bytes Deliver(Chain& chain, float& encoded, float& sent) {
        // The encoder's evaluation writes the buffer that the sender reads in the next call;
        // swapped, the sender would send the message before this one.
        encoded = static_cast<Urk_FloatChannel&>(chain.encoder).GetFloat();
        sent = chain.sender.GetFloat();
        // The single byte 0xEE stands for no datagram; an empty result would match the examples
        // that expect an empty datagram.
        return receiver.Receive().value_or(Bytes{0xEE});
    }
};

struct Example {
    const char* name;
    const char* addressPattern;
    std::function<void(testing_support::HostGraph&, Orb_Channel&)> arguments;
    Bytes message; // what the receiver must get
    float encoderValue;
    const char* typeTags; // the type-tag child's text; null when it is not set
};

Bytes Repeat(const Bytes& piece, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

Bytes Concat(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const Bytes& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

std::vector<Example> Examples() {
    // The name matters as well as the number: a child called Index or index is sent as an int with
    // tag i, cut toward zero, so -2.7 becomes -2 or FF FF FF FE, while x keeps its float 1.5 as 3F
    // C0 00 00.
    auto value = [](const char* name, float v) {
        return [=](testing_support::HostGraph& graph, Orb_Channel& encoder) {
            encoder.LinkChild(2, &graph.Value(name, v));
        };
    };
    // ",fff...f": a comma and 28 tags, one NUL, padded to 32 bytes.
    const Bytes tags28 = Concat({Bytes{','}, Bytes(28, 'f'), Bytes{0, 0, 0}});
    return {
        {"float",
         "/a",
         value("x", 1.5f),
         {0x2F, 0x61, 0x00, 0x00, 0x2C, 0x66, 0x00, 0x00, 0x3F, 0xC0, 0x00, 0x00},
         12.0f,
         ",f"},
        {"int from Index",
         "/a",
         value("Index", -2.7f),
         {0x2F, 0x61, 0x00, 0x00, 0x2C, 0x69, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE},
         12.0f,
         ",i"},
        {"int from index",
         "/a",
         value("index", 2.9f),
         {0x2F, 0x61, 0x00, 0x00, 0x2C, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02},
         12.0f,
         ",i"},
        {"vector",
         "/v",
         [](testing_support::HostGraph& graph, Orb_Channel& encoder) {
             // One vector child gives three tags. The comma and fff fill four bytes, so a whole
             // further block of zeros holds the terminator: 4 + 8 + 12 = 24 bytes.
             encoder.LinkChild(2, &graph.Vector("v", 1, 2, 3));
         },
         {0x2F, 0x76, 0x00, 0x00, 0x2C, 0x66, 0x66, 0x66, 0x00, 0x00, 0x00, 0x00,
          0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00},
         24.0f,
         ",fff"},
        {"text without text",
         "/t",
         [](testing_support::HostGraph& graph, Orb_Channel& encoder) {
             // A text child without text still counts as an argument: its string is one terminator
             // padded to four bytes.
             encoder.LinkChild(2, &graph.Text("t", nullptr));
         },
         {0x2F, 0x74, 0x00, 0x00, 0x2C, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         12.0f,
         ",s"},
        {"no arguments",
         "/ping",
         [](testing_support::HostGraph&, Orb_Channel&) {},
         {0x2F, 0x70, 0x69, 0x6E, 0x67, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00},
         12.0f,
         ","},
        // Refused by the encoder: the buffer is never written, so an empty datagram goes out.
        {"no leading slash",
         "ping",
         [](testing_support::HostGraph&, Orb_Channel&) {},
         {},
         -1.0f,
         nullptr},
        {"empty address pattern",
         "",
         [](testing_support::HostGraph&, Orb_Channel&) {},
         {},
         -1.0f,
         nullptr},
        {"matrix between values",
         "/a",
         [](testing_support::HostGraph& graph, Orb_Channel& encoder) {
             encoder.LinkChild(2, &graph.Value("x", 1.0f));
             // The matrix adds neither tag nor data and does not end the list, so y follows x
             // directly.
             encoder.LinkChild(2, &graph.Matrix("m"));
             encoder.LinkChild(2, &graph.Value("y", 2.0f));
         },
         {0x2F, 0x61, 0x00, 0x00, 0x2C, 0x66, 0x66, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00,
          0x00},
         16.0f,
         ",ff"},
        {"gap between arguments",
         "/a",
         [](testing_support::HostGraph& graph, Orb_Channel& encoder) {
             encoder.SetLinkAt(2, 0, &graph.Value("x", 1.0f));
             // The hole is at index 1, with y beyond it at index 2; encoding goes on past the
             // hole, giving two tags and 4 + 4 + 8 = 16 bytes.
             encoder.SetLinkAt(2, 1, nullptr);
             encoder.SetLinkAt(2, 2, &graph.Value("y", 2.0f));
         },
         {0x2F, 0x61, 0x00, 0x00, 0x2C, 0x66, 0x66, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00,
          0x00},
         16.0f,
         ",ff"},
        {"28 tags fill the type-tag text", "/a",
         [](testing_support::HostGraph& graph, Orb_Channel& encoder) {
             // Twenty-eight floats make 4 address bytes, 32 tag bytes and 28 * 4 = 112 data bytes,
             // 148 in all.
             for (int i = 0; i < 28; ++i)
                 encoder.LinkChild(2, &graph.Value("x", 1.0f));
         },
         Concat({Bytes{0x2F, 0x61, 0x00, 0x00}, tags28, Repeat({0x3F, 0x80, 0x00, 0x00}, 28)}),
         148.0f, ",ffffffffffffffffffffffffffff"},
    };
}

TEST_F(ChainTest, EveryMessageExampleArrivesByteForByte) {
    for (const Example& example : Examples()) {
        SCOPED_TRACE(example.name);
        Chain chain = MakeChain(example.addressPattern);
        example.arguments(graph, chain.encoder);
        float encoded = 0;
        float sent = 0;
        // Deliver fills encoded and sent, so this check has to come before the two that read them.
        EXPECT_EQ(Deliver(chain, encoded, sent), example.message);
        EXPECT_EQ(encoded, example.encoderValue);
        EXPECT_EQ(sent, static_cast<float>(example.message.size()));
        if (example.typeTags == nullptr)
            EXPECT_EQ(chain.typeTag.GetText(), nullptr);
        else
            EXPECT_STREQ(chain.typeTag.GetText(), example.typeTags);
    }
}

TEST_F(ChainTest, EachEvaluationSendsTheEncodersCurrentMessage) {
    Chain chain = MakeChain("/a");
    auto& x = graph.Value("x", 1.5f);
    chain.encoder.LinkChild(2, &x);
    float encoded = 0;
    float sent = 0;
    Deliver(chain, encoded, sent);
    x.SetFloat(2.0f);
    // Just the last four bytes differ from the first message: 2.0 is 40 00 00 00 where 1.5 was 3F
    // C0 00 00.
    EXPECT_EQ(Deliver(chain, encoded, sent),
              (Bytes{0x2F, 0x61, 0x00, 0x00, 0x2C, 0x66, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
    EXPECT_EQ(sent, 12.0f);
}

} // namespace
} // namespace slinger_tests
