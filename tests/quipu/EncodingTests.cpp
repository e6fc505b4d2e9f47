/*
 * Compares the OSC messages the encoder builds, byte for byte, with expected ones that are written
 * out or put together by OscString, Int32Bytes and Concat. A test links an address pattern and
 * arguments to an EncoderGraph, evaluates it, and looks at the returned size, the Buffer child,
 * the type-tag child and the diagnostics. The expected layout is the padded address, the padded
 * type tags, then the argument data in link order. Failures are recognised by -1.0 and by
 * OutputStamps, whose first snapshot has to be taken after the set-up and before the evaluation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EncoderGraph.h"

namespace {

using quipu_testing::Bytes;
using quipu_testing::CountingValue;
using quipu_testing::EncoderGraph;
using quipu_testing::ThrowingValue;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing_support::Diagnostic;
using testing_support::Message;

using Arguments = std::function<void(EncoderGraph&)>;

// The stamps of both output children, to tell whether an evaluation wrote either of them.
struct OutputStamps {
    explicit OutputStamps(EncoderGraph& encoder)
        : buffer(encoder.buffer.GetTimeStamp()), typeTags(encoder.typeTags.GetTimeStamp()) {}
    // Both stamps must agree, so a write to just one of the two children is noticed as well.
    bool operator==(const OutputStamps& other) const {
        return buffer == other.buffer && typeTags == other.typeTags;
    }
    std::uint32_t buffer;
    std::uint32_t typeTags;
};

// Big-endian bytes of an int32 argument.
Bytes Int32Bytes(std::int32_t value) {
    // Converting to unsigned keeps the two's complement pattern and makes the shifts well defined:
    // -2 becomes 0xFFFFFFFE and gives FF FF FF FE.
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The head is taken by value, so the caller's vector stays as it was and calls can be nested or
// assigned back to their own argument.
Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// An OSC-string: the text, its NUL, NULs up to a multiple of four bytes.
Bytes OscString(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    // Adding 4 before rounding down leaves room for at least one NUL. Two characters give 6,
    // rounded to 4; four characters give 8, so a text that fills its group gets four NULs more.
    bytes.resize((text.size() + 4) & ~std::size_t{3}, 0);
    return bytes;
}

TEST(Encoding, MessagesGiveTheirExactBytesAndTypeTags) {
    struct Case {
        const char* what;
        const char* address;
        Arguments arguments;
        Bytes bytes;
        const char* typeTags;
        std::vector<Message> diagnostics;
    };
    const Case cases[] = {
        {"a Value as float32",
         "/a",
         [](EncoderGraph& e) { e.Add(e.graph.Value("x", 1.5f)); },
         {0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0xC0, 0, 0},
         ",f",
         {}},
        {"a Value named Index as int32",
         "/a",
         [](EncoderGraph& e) { e.Add(e.graph.Value("Index", -2.7f)); },
         {0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE},
         ",i",
         {}},
        {"a Value named index as int32",
         "/a",
         [](EncoderGraph& e) { e.Add(e.graph.Value("index", 2.9f)); },
         {0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0, 0, 0, 0, 2},
         ",i",
         {}},
        {"a Value Vector as three float32",
         "/v",
         [](EncoderGraph& e) { e.Add(e.graph.Vector("v", 1, 2, 3)); },
         {0x2F, 0x76, 0, 0, 0x2C, 0x66, 0x66, 0x66, 0,    0,    0, 0,
          0x3F, 0x80, 0, 0, 0x40, 0,    0,    0,    0x40, 0x40, 0, 0},
         ",fff",
         {}},
        {"a Text without text as an empty string",
         "/t",
         [](EncoderGraph& e) { e.Add(e.graph.Text("s", nullptr)); },
         {0x2F, 0x74, 0, 0, 0x2C, 0x73, 0, 0, 0, 0, 0, 0},
         ",s",
         {Diagnostic("Kipu: >>>> empty Text Processed = ")}},
        {"a Text whose NUL ends a four-byte group",
         "/s",
         [](EncoderGraph& e) { e.Add(e.graph.Text("s", "abcd")); },
         {0x2F, 0x73, 0, 0, 0x2C, 0x73, 0, 0, 0x61, 0x62, 0x63, 0x64, 0, 0, 0, 0},
         ",s",
         {}},
        {"no arguments",
         "/ping",
         [](EncoderGraph&) {},
         {0x2F, 0x70, 0x69, 0x6E, 0x67, 0, 0, 0, 0x2C, 0, 0, 0},
         ",",
         {}},
        {"a Matrix between two Values is left out",
         "/m",
         [](EncoderGraph& e) {
             e.Add(e.graph.Value("a", 1.0f));
             // The Matrix may leave no trace in either part: the tags are ",ff", not a string with
             // a gap, and the size is 4 + 4 + 8 = 16 bytes.
             e.Add(e.graph.Matrix("m"));
             e.Add(e.graph.Value("b", 2.0f));
         },
         {0x2F, 0x6D, 0, 0, 0x2C, 0x66, 0x66, 0, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0},
         ",ff",
         {Diagnostic("Quipu: Not supported content type = ", 3)}},
        {"an argument number without a child is skipped silently",
         "/g",
         [](EncoderGraph& e) {
             // Links 0 and 2 are filled and 1 stays empty, so a walk that stopped at the first
             // missing child would lose the int32 7.
             e.quipu.SetLinkAt(2, 0, &e.graph.Value("a", 1.0f));
             e.quipu.SetLinkAt(2, 2, &e.graph.Value("i", 7.0f));
         },
         {0x2F, 0x67, 0, 0, 0x2C, 0x66, 0x69, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 7},
         ",fi",
         {}},
        {"every kind in link order",
         "/mix",
         [](EncoderGraph& e) {
             // The parts are 8 bytes of address, 8 of type tags, 4 for "hi", 4 for the int32 and
             // 12 for the vector, 36 in all. "/mix" has four characters and so needs a second
             // group for its NUL.
             e.Add(e.graph.Text("s", "hi"));
             e.Add(e.graph.Value("Int", -1.0f));
             e.Add(e.graph.Vector("v", -2, 0, 0.5f));
         },
         {0x2F, 0x6D, 0x69, 0x78, 0,    0,    0, 0, 0x2C, 0x73, 0x69, 0x66,
          0x66, 0x66, 0,    0,    0x68, 0x69, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
          0xC0, 0,    0,    0,    0,    0,    0, 0, 0x3F, 0,    0,    0},
         ",sifff",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncoderGraph encoder;
        encoder.SetAddress(c.address);
        c.arguments(encoder);
        const float size = encoder.Evaluate();
        // The size is returned as a float. Whole numbers of this magnitude are exact in a float,
        // so plain equality is enough.
        EXPECT_EQ(size, static_cast<float>(c.bytes.size()));
        EXPECT_EQ(encoder.quipu.GetStoredFloat(), size);
        EXPECT_EQ(encoder.Message(), c.bytes);
        EXPECT_EQ(encoder.TypeTags(), c.typeTags);
        EXPECT_EQ(encoder.graph.sink.Messages(), c.diagnostics);
    }
}

// The failures that leave no message: reported once, -1.0, no output child written and no
// argument read.
TEST(Encoding, FailuresBeforeTheMessageWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(EncoderGraph&)> address;
        const char* diagnostic;
    };
    // The last row has the slash and 79 letters, 80 characters in all, which is one more than the
    // limit named in its diagnostic.
    const Case cases[] = {
        {"no address-pattern child", [](EncoderGraph&) {},
         "Kipu: no Address Pattern child available"},
        {"an address-pattern child without text", [](EncoderGraph& e) { e.SetAddress(nullptr); },
         "Kipu: empty Address Pattern"},
        {"an address pattern without the slash", [](EncoderGraph& e) { e.SetAddress("ping"); },
         "Quipu: Address Pattern must start with /"},
        {"an empty address pattern", [](EncoderGraph& e) { e.SetAddress(""); },
         "Quipu: Address Pattern must start with /"},
        {"an address pattern of 80 characters",
         [](EncoderGraph& e) { e.SetAddress(("/" + std::string(79, 'a')).c_str()); },
         "Quipu: Address Pattern longer than 79 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncoderGraph encoder;
        c.address(encoder);
        // An argument is linked although no message can come of it: its read count of 0 shows that
        // the address pattern is checked before the arguments are evaluated.
        auto& argument = encoder.Add(encoder.graph.Adopt(new CountingValue(1.0f)));
        // Taken once the address and the argument are in place, so that only the evaluation lies
        // between the two snapshots.
        const OutputStamps before(encoder);
        EXPECT_EQ(encoder.Evaluate(), -1.0f);
        EXPECT_EQ(encoder.quipu.GetStoredFloat(), -1.0f);
        EXPECT_THAT(encoder.graph.sink.Messages(), ElementsAre(Diagnostic(c.diagnostic)));
        EXPECT_TRUE(OutputStamps(encoder) == before);
        EXPECT_EQ(argument.reads, 0);
    }
}

TEST(Encoding, WithoutBufferChildTheSizeIsStillGivenAndTheTypeTagsSet) {
    EncoderGraph encoder;
    // This empties the slot only. The reference encoder.buffer still names the channel in the
    // graph, which is how the test can see at the end that it received nothing.
    encoder.quipu.UnlinkChild(0);
    encoder.SetAddress("/a");
    encoder.Add(encoder.graph.Value("x", 1.5f));
    // Four bytes each for "/a", ",f" and the float32 make 12: the missing Buffer child costs the
    // delivery, not the size.
    EXPECT_EQ(encoder.Evaluate(), 12.0f);
    EXPECT_THAT(encoder.graph.sink.Messages(),
                ElementsAre(Diagnostic("Quipu: Buffer missing (child 0)")));
    EXPECT_EQ(encoder.TypeTags(), ",f");
    EXPECT_THAT(encoder.Message(), IsEmpty());
}

TEST(Encoding, WithoutTypeTagChildTheMessageIsDeliveredSilently) {
    EncoderGraph encoder;
    encoder.quipu.UnlinkChild(3);
    encoder.SetAddress("/ping");
    // "/ping" takes 8 bytes with its padding and the lone comma 4. Unlike a missing Buffer child,
    // a missing type-tag child causes no diagnostic and holds nothing back.
    EXPECT_EQ(encoder.Evaluate(), 12.0f);
    EXPECT_THAT(encoder.graph.sink.Messages(), IsEmpty());
    EXPECT_EQ(encoder.Message(), (Bytes{0x2F, 0x70, 0x69, 0x6E, 0x67, 0, 0, 0, 0x2C, 0, 0, 0}));
    EXPECT_EQ(encoder.TypeTags(), "<no text>");
}

TEST(Encoding, AddressPatternUpTo79CharactersIsSentWhole) {
    for (std::size_t length : {78u, 79u}) {
        SCOPED_TRACE(length);
        // The length counts the slash, so one letter fewer is added.
        const std::string address = "/" + std::string(length - 1, 'a');
        EncoderGraph encoder;
        encoder.SetAddress(address.c_str());
        // Both lengths give the same size: 78 characters need two NULs and 79 need one to reach
        // 80, and the comma adds 4.
        EXPECT_EQ(encoder.Evaluate(), 84.0f);
        EXPECT_EQ(encoder.Message(), Concat(OscString(address), OscString(",")));
        EXPECT_THAT(encoder.graph.sink.Messages(), IsEmpty());
    }
}

// 28 argument tags fill typeTagBuffer exactly; from 29 on the type-tag child still gets the
// whole string. A Value Vector counts three tags.
TEST(Encoding, TypeTagStringsOfEveryLengthReachTheTypeTagChildWhole) {
    struct Case {
        int values;
        int vectors;
    };
    // The pairs reach the border in two ways: 28 tags come from 28 Values or from 1 Value and 9
    // Vectors (1 + 27), and 29 from one Value more. The last pair goes well past it.
    const Case cases[] = {{28, 0}, {29, 0}, {1, 9}, {2, 9}, {40, 0}};
    for (const Case& c : cases) {
        const int tags = c.values + 3 * c.vectors;
        SCOPED_TRACE(std::to_string(tags) + " argument tags");
        EncoderGraph encoder;
        encoder.SetAddress("/a");
        std::string typeTags = ",";
        Bytes arguments;
        for (int i = 0; i < c.vectors; ++i) {
            encoder.Add(encoder.graph.Vector("v", 0, 0, 0));
            typeTags += "fff";
            // Three floats of 0.0f are 12 zero bytes.
            arguments.resize(arguments.size() + 12, 0);
        }
        for (int i = 0; i < c.values; ++i) {
            // The name i selects int32, and the running number gives each argument its own data,
            // so a lost or exchanged one shows in the bytes. The Vectors were linked first, so
            // their tags and data come first too.
            encoder.Add(encoder.graph.Value("i", static_cast<float>(i)));
            typeTags += "i";
            arguments = Concat(arguments, Int32Bytes(i));
        }
        const Bytes expected = Concat(Concat(OscString("/a"), OscString(typeTags)), arguments);
        EXPECT_EQ(encoder.Evaluate(), static_cast<float>(expected.size()));
        EXPECT_EQ(encoder.Message(), expected);
        EXPECT_EQ(encoder.TypeTags(), typeTags);
        EXPECT_THAT(encoder.graph.sink.Messages(), IsEmpty());
    }
}

// "/a" and ",s" take 8 bytes: a text of 1527 characters ends the message at byte 1536.
TEST(Encoding, MessagesUpTo1536BytesAreDeliveredLongerOnesRefused) {
    {
        EncoderGraph encoder;
        encoder.SetAddress("/a");
        // 1527 characters and one NUL make 1528 bytes, and 8 + 1528 = 1536. One character more
        // needs four NULs, since 1528 is itself a multiple of four, and the message would be 1540
        // bytes.
        const std::string text(1527, 'q');
        encoder.Add(encoder.graph.Text("s", text.c_str()));
        EXPECT_EQ(encoder.Evaluate(), 1536.0f);
        EXPECT_EQ(encoder.Message(),
                  Concat(Concat(OscString("/a"), OscString(",s")), OscString(text)));
        EXPECT_EQ(encoder.TypeTags(), ",s");
        EXPECT_THAT(encoder.graph.sink.Messages(), IsEmpty());
    }
    // The limit is passed in two ways: by one text that is a single character too long, and by 400
    // small arguments. The latter need 4 bytes of address, 404 of type tags and 1600 of data, 2008
    // in all.
    const Arguments tooLong[] = {
        [](EncoderGraph& e) { e.Add(e.graph.Text("s", std::string(1528, 'q').c_str())); },
        [](EncoderGraph& e) {
            for (int i = 0; i < 400; ++i)
                e.Add(e.graph.Value("x", 1.0f));
        },
    };
    for (const Arguments& arguments : tooLong) {
        EncoderGraph encoder;
        encoder.SetAddress("/a");
        arguments(encoder);
        // The arguments are already linked here, so a difference in the stamps could only come
        // from the evaluation.
        const OutputStamps before(encoder);
        EXPECT_EQ(encoder.Evaluate(), -1.0f);
        EXPECT_EQ(encoder.quipu.GetStoredFloat(), -1.0f);
        const std::vector<Message>& messages = encoder.graph.sink.Messages();
        // The assertion ends the test if the count is wrong, because the lines after it read
        // messages[0].
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].sink, lattice::Sink::Diagnostic);
        EXPECT_THAT(messages[0].text, StartsWith("Quipu: "));
        EXPECT_EQ(messages[0], Diagnostic("Quipu: OSC message does not fit in 1536 bytes, not "
                                          "delivered"));
        EXPECT_TRUE(OutputStamps(encoder) == before);
    }
}

// Only the first character of an argument's name matters, however long the name.
TEST(Encoding, LongArgumentNamesChooseTheTagByTheirFirstCharacter) {
    struct Case {
        char first;
        std::size_t length;
        Bytes bytes;
    };
    // The value 2.5f tells the two encodings apart: as int32 it is cut to 2, as float32 it is 40
    // 20 00 00.
    const Bytes asInt = {0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0, 0, 0, 0, 2};
    const Bytes asFloat = {0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x40, 0x20, 0, 0};
    const Case cases[] = {{'I', 79, asInt},
                          {'I', 80, asInt},
                          {'i', 500, asInt},
                          {'x', 79, asFloat},
                          {'x', 80, asFloat}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.first) + " and " + std::to_string(c.length) + " characters");
        EncoderGraph encoder;
        encoder.SetAddress("/a");
        // Adding a char to a std::string joins them, so the name is c.length characters long with
        // the chosen letter in front.
        const std::string name = c.first + std::string(c.length - 1, 'n');
        encoder.Add(encoder.graph.Value(name.c_str(), 2.5f));
        EXPECT_EQ(encoder.Evaluate(), 12.0f);
        EXPECT_EQ(encoder.Message(), c.bytes);
        EXPECT_THAT(encoder.graph.sink.Messages(), IsEmpty());
    }
}

TEST(Encoding, Int32ArgumentsTruncateTowardZeroAndSaturate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::int32_t int32;
    };
    // C++ leaves the conversion of an out-of-range float or a NaN to int32 undefined, so these
    // results need checks ahead of the cast. Floats just below 2^31 are 128 apart, which makes
    // 2147483520 the last one that fits. 2^31 itself is one more than the int32 maximum and
    // saturates, while -2^31 is exactly the minimum.
    const Case cases[] = {
        {2.9f, 2},
        {-2.7f, -2},
        {-0.5f, 0},
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {2147483648.0f, std::numeric_limits<std::int32_t>::max()},
        {3e9f, std::numeric_limits<std::int32_t>::max()},
        {infinity, std::numeric_limits<std::int32_t>::max()},
        {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
        {-3e9f, std::numeric_limits<std::int32_t>::min()},
        {-infinity, std::numeric_limits<std::int32_t>::min()},
        {nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EncoderGraph encoder;
        encoder.SetAddress("/a");
        // The name i is what makes this an int32 argument; under a name such as x the value would
        // be sent as float32.
        encoder.Add(encoder.graph.Value("i", c.value));
        EXPECT_EQ(encoder.Evaluate(), 12.0f);
        EXPECT_EQ(encoder.Message(),
                  Concat(Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0}, Int32Bytes(c.int32)));
    }
}

TEST(Encoding, ChildThatThrowsEndsTheEvaluationWithoutAMessage) {
    EncoderGraph encoder;
    encoder.SetAddress("/a");
    encoder.Add(encoder.graph.Value("x", 1.0f));
    // The failing channel is the second argument, so the failure comes when the first has already
    // been read. The output children must still be untouched, which means they may be written only
    // after all arguments have succeeded.
    encoder.Add(encoder.graph.Adopt(new ThrowingValue()));
    const OutputStamps before(encoder);
    EXPECT_EQ(encoder.Evaluate(), -1.0f);
    EXPECT_EQ(encoder.quipu.GetStoredFloat(), -1.0f);
    EXPECT_THAT(encoder.graph.sink.Messages(),
                ElementsAre(Diagnostic("Quipu: evaluation cancelled: a child channel failed")));
    EXPECT_TRUE(OutputStamps(encoder) == before);
}

// A Quipu as an argument is a Value: evaluating it runs a second encoder inside the first, over
// the same module-wide buffers. The outer message and type tags stay its own.
TEST(Encoding, QuipuArgumentEvaluatedInsideAnotherEncodesBoth) {
    EncoderGraph outer;
    outer.SetAddress("/o");
    auto& inner = outer.graph.CreateAs<Urk_FloatChannel>("Quipu");
    auto& innerBuffer = outer.graph.Buffer("inner message");
    auto& innerTypeTags = outer.graph.Text("inner type tags", nullptr);
    inner.LinkChild(0, &innerBuffer);
    inner.LinkChild(1, &outer.graph.Text("inner address", "/ping"));
    // The inner message is 8 bytes for "/ping", 8 for ",fff" with its padding and 12 for the three
    // floats. That sum, 28, is the value the outer encoder sends.
    inner.LinkChild(2, &outer.graph.Vector("v", 0, 0, 0));
    inner.LinkChild(3, &innerTypeTags);
    outer.Add(inner);
    // This argument comes after the nested evaluation, so it shows that the outer encoder goes on
    // where it was and not where the inner one ended.
    outer.Add(outer.graph.Value("i2", 7.0f));

    EXPECT_EQ(outer.Evaluate(), 16.0f);
    // The inner message is 28 bytes: 28.0f is 41 E0 00 00.
    EXPECT_EQ(outer.Message(),
              (Bytes{0x2F, 0x6F, 0, 0, 0x2C, 0x66, 0x69, 0, 0x41, 0xE0, 0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(outer.TypeTags(), ",fi");
    EXPECT_STREQ(innerTypeTags.GetText(), ",fff");
    EXPECT_EQ(innerBuffer.GetBufferSize(), 28);
    EXPECT_THAT(outer.graph.sink.Messages(), IsEmpty());
}

TEST(Encoding, EveryEvaluationBuildsTheMessageAnew) {
    EncoderGraph encoder;
    auto& address = encoder.SetAddress("/a");
    auto& value = encoder.Add(encoder.graph.Value("x", 1.5f));
    ASSERT_EQ(encoder.Evaluate(), 12.0f);

    address.SetText("/bb");
    value.SetFloat(-2.0f);
    // The size stays 12, because "/bb" and its NUL still fill one group of four. Only the bytes
    // tell the new message from the old.
    EXPECT_EQ(encoder.Evaluate(), 12.0f);
    EXPECT_EQ(encoder.Message(), (Bytes{0x2F, 0x62, 0x62, 0, 0x2C, 0x66, 0, 0, 0xC0, 0, 0, 0}));

    address.SetText("nope");
    EXPECT_EQ(encoder.Evaluate(), -1.0f);
    EXPECT_EQ(encoder.Message(), (Bytes{0x2F, 0x62, 0x62, 0, 0x2C, 0x66, 0, 0, 0xC0, 0, 0, 0}))
        << "a failed evaluation leaves the last message in place";
    EXPECT_EQ(encoder.TypeTags(), ",f");
}

} // namespace
