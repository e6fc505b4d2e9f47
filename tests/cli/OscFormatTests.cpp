/*
 * Checks the text that the formatter makes of one datagram, without sockets or a child process.
 * Packet builds the bytes field by field and its Line() passes them to FormatDatagram, so most
 * expectations read as a packet and its line. Messages must print their address, type tags and
 * arguments; bytes that are not a message must print as raw hex with a reason. The last test
 * damages a valid message in many ways and asks just for some line in return.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/OscFormat.h"

namespace {

// Hand-built OSC 1.0 packets: strings NUL-padded to 4 bytes, numbers big-endian.
class Packet {
public:
    // The loop runs at least once because an OSC string needs a terminating NUL even when its
    // length is already a multiple of 4: "/a" takes 4 bytes, "text" takes 8. Padding is worked out
    // from the whole packet's size, so the packet must be aligned before the call.
    Packet& Str(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        do
            bytes.push_back(0);
        while (bytes.size() % 4 != 0);
        return *this;
    }
    Packet& Int(std::uint32_t value) {
        // Highest byte first, which makes the number big-endian whatever the host is.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        return *this;
    }
    Packet& Float(float value) {
        std::uint32_t bits;
        // Copies the bit pattern, as a conversion would change the number: 1.5f goes out as
        // 3fc00000.
        std::memcpy(&bits, &value, sizeof bits);
        return Int(bits);
    }
    // Adds no padding; a caller that builds a blob supplies its own zero bytes.
    Packet& Raw(std::initializer_list<unsigned char> raw) {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    std::string Line() const {
        std::string line;
        cli::FormatDatagram(bytes.data(), bytes.size(), line);
        return line;
    }
    std::vector<unsigned char> bytes;
};

TEST(OscLine, MessagesOfTheEncodersThreeTags) {
    EXPECT_EQ(Packet().Str("/a").Str(",f").Float(1.5f).Line(), "/a ,f 1.5");
    EXPECT_EQ(Packet().Str("/ping").Str(",").Line(), "/ping ,");
    // 0xfffffffe has to be read as a signed 32-bit number, -2.
    EXPECT_EQ(Packet().Str("/i").Str(",ii").Int(0xfffffffe).Int(2147483647).Line(),
              "/i ,ii -2 2147483647");
    EXPECT_EQ(Packet().Str("/s").Str(",ss").Str("hi").Str("").Line(), "/s ,ss \"hi\" \"\"");
    EXPECT_EQ(Packet().Str("/v").Str(",fff").Float(1).Float(2).Float(3).Line(), "/v ,fff 1 2 3");
}

TEST(OscLine, FloatsInShortestRoundTripForm) {
    struct Case {
        float value;
        const char* text;
    };
    for (Case c : {Case{0.1f, "0.1"}, Case{-0.25f, "-0.25"}, Case{3.14159f, "3.14159"},
                   Case{1e10f, "1e+10"}, Case{16777216.0f, "16777216"}, Case{-0.0f, "-0"},
                   Case{1.17549435e-38f, "1.1754944e-38"}}) {
        std::string text;
        cli::AppendFloat(text, c.value);
        EXPECT_EQ(text, c.text);
        // Reading the text back must give the same float. For -0 this holds with either sign,
        // since -0 equals 0, so the text comparison above is what checks the minus.
        EXPECT_EQ(std::stof(text), c.value) << text;
    }
}

TEST(OscLine, EscapesWhatWouldSteerTheTerminal) {
    // The text holds a quote, a backslash, a newline, the escape sequence that clears a terminal
    // and a DEL. Quote and backslash are escaped too, so the end of the string stays clear. The
    // address gets the same treatment for control characters below.
    EXPECT_EQ(Packet().Str("/s").Str(",s").Str("a\"b\\c\n\x1b[2J\x7f").Line(),
              "/s ,s \"a\\\"b\\\\c\\n\\x1b[2J\\x7f\"");
    EXPECT_EQ(Packet().Str("/a\tb\x01").Str(",").Line(), "/a\\tb\\x01 ,");
    // Bytes above 0x7f pass through, so UTF-8 text reads as written.
    EXPECT_EQ(Packet().Str("/s").Str(",s").Str("\xc3\xa9t\xc3\xa9").Line(),
              "/s ,s \"\xc3\xa9t\xc3\xa9\"");
}

TEST(OscLine, OtherPeersTypes) {
    Packet p;
    p.Str("/x").Str(",hdTFNIbc");
    p.Int(0xffffffff).Int(0xfffffffb);            // h: -5
    p.Int(0x3ff80000).Int(0);                     // d: 1.5
    p.Int(3).Raw({0xde, 0xad, 0xbe, 0}).Int('q'); // b: 3 bytes, c: 'q'
    EXPECT_EQ(p.Line(), "/x ,hdTFNIbc -5 1.5 true false nil infinitum blob:deadbe 'q'");
    // Brackets are tags without data: the single Int belongs to the i, and the inner array is
    // empty.
    EXPECT_EQ(Packet().Str("/arr").Str(",[i[]]").Int(1).Line(), "/arr ,[i[]] [ 1 [ ] ]");
}

struct RawCase {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* line;
};

class NotAMessage : public testing::TestWithParam<RawCase> {};

TEST_P(NotAMessage, PrintsRawWithAReason) {
    std::string line;
    // For the empty case data() may be null, so a size of 0 must be handled without reading.
    cli::FormatDatagram(GetParam().bytes.data(), GetParam().bytes.size(), line);
    EXPECT_EQ(line, GetParam().line);
}

// Where several reasons would fit, the line shows which is found first: "abc" also lacks the
// leading slash, but its size is reported. The size 0xfffffffc is a multiple of 4, and adding its
// own 4 bytes in 32 bits would wrap to 0, so a careless end check would let it pass.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, NotAMessage,
    testing::Values(
        RawCase{"Empty", {}, "raw 0 bytes (empty datagram)"},
        RawCase{"Text",
                {'a', 'b', 'c'},
                "raw 3 bytes 616263 (not OSC: the size is not a "
                "multiple of 4)"},
        RawCase{"OneFloat",
                {0, 0, 0x80, 0x3f},
                "raw 4 bytes 0000803f (not OSC: the address does "
                "not begin with /)"},
        RawCase{"NoTypeTags", Packet().Str("/a").bytes,
                "raw 4 bytes 2f610000 (not OSC: no "
                "type-tag string)"},
        RawCase{"Bundle", Packet().Str("#bundle").Int(0).Int(1).bytes,
                "raw 16 bytes 2362756e646c65000000000000000001 (OSC bundle, not a message)"},
        RawCase{"UnterminatedAddress",
                {'/', 'a', 'b', 'c'},
                "raw 4 bytes 2f616263 (not OSC: the address is not terminated)"},
        RawCase{"MissingArgument", Packet().Str("/a").Str(",f").bytes,
                "raw 8 bytes 2f6100002c660000 (not OSC: the arguments run past the end)"},
        RawCase{"UnknownTag", Packet().Str("/a").Str(",z").Int(0).bytes,
                "raw 12 bytes 2f6100002c7a000000000000 (not OSC: unknown type tag)"},
        // oscpack 1.1.0 reads outside the datagram for these two.
        RawCase{"BlobSizeBeyondEnd", Packet().Str("/a").Str(",b").Int(0xfffffffc).bytes,
                "raw 12 bytes 2f6100002c620000fffffffc (not OSC: a blob runs past the end)"},
        RawCase{"ArrayNeverEnds", Packet().Str("/a").Str(",[i").Int(1).bytes,
                "raw 12 bytes 2f6100002c5b690000000001 (not OSC: an array never ends)"},
        RawCase{"ArrayEndsFirst", Packet().Str("/a").Str(",][").bytes,
                "raw 8 bytes 2f6100002c5d5b00 (not OSC: an array ends that never began)"}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// Whatever a peer sends, formatting returns a line: every cut of a valid message and every
// single-byte change of it (the sanitizer build watches the reads).
TEST(OscLine, SurvivesEveryCutAndByteChange) {
    // 52 bytes with a float, an int, a string, a blob and a 64-bit number. The blob's size is 5,
    // followed by three bytes of padding.
    Packet valid;
    valid.Str("/mix").Str(",fisbh").Float(1.5f).Int(7).Str("text").Int(5);
    valid.Raw({1, 2, 3, 4, 5, 0, 0, 0}).Int(0).Int(9);
    std::string line;
    for (std::size_t size = 0; size <= valid.bytes.size(); ++size) {
        // A copy of exactly `size` bytes, so a read past its end is a read past the datagram.
        std::vector<unsigned char> cut(valid.bytes.begin(), valid.bytes.begin() + size);
        cli::FormatDatagram(cut.data(), cut.size(), line);
        EXPECT_FALSE(line.empty());
    }
    for (std::size_t i = 0; i < valid.bytes.size(); ++i) {
        // Besides small and large values these are characters with a meaning in OSC, such as the
        // comma, the slash, the opening bracket and the tags b and s. Nine values at 52 positions
        // make 468 changed packets.
        for (unsigned char value : {0x00, 0x01, 0x2c, 0x2f, 0x5b, 0x62, 0x73, 0x7f, 0xff}) {
            std::vector<unsigned char> changed = valid.bytes;
            changed[i] = value;
            cli::FormatDatagram(changed.data(), changed.size(), line);
            EXPECT_FALSE(line.empty());
        }
    }
}

} // namespace
