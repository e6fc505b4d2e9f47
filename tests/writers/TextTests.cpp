/*
 * Checks the text writer by comparing whole output strings, so spacing, quoting and line ends
 * count as much as values. Most cases build a packet, pass it through Lines, which wraps the bytes
 * in an otherwise default arrival and calls WriteText, and compare the returned text. Float and
 * date formatting are also called directly, and the timestamp test fills in its own arrival
 * because it needs a sender and a time. Two parameterized suites hold tables for string escaping
 * and for datagrams that end up as a raw line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OscPacket.h"
#include "writers/Text.h"

namespace {

using testing_support::OscPacket;

// Sender and receive time keep their defaults here, which does not show as long as the options
// leave timestamps off.
std::string Lines(const std::vector<unsigned char>& bytes, writers::TextOptions options = {}) {
    // A copy of exactly the datagram's size, so a read past its end is a read past the datagram.
    std::vector<unsigned char> exact(bytes);
    writers::Arrival arrival;
    arrival.data = exact.data();
    arrival.size = exact.size();
    std::string out;
    writers::WriteText(arrival, options, out);
    return out;
}

std::string Lines(const OscPacket& packet, writers::TextOptions options = {}) {
    return Lines(packet.bytes, options);
}

TEST(TextLine, MessagesOfTheEncodersThreeTags) {
    EXPECT_EQ(Lines(OscPacket().Str("/a").Str(",f").Float(1.5f)), "/a ,f 1.5\n");
    EXPECT_EQ(Lines(OscPacket().Str("/ping").Str(",")), "/ping ,\n");
    // Int takes an unsigned word, so -2 is given as its two's complement, 0xfffffffe.
    EXPECT_EQ(Lines(OscPacket().Str("/i").Str(",ii").Int(0xfffffffe).Int(2147483647)),
              "/i ,ii -2 2147483647\n");
    EXPECT_EQ(Lines(OscPacket().Str("/s").Str(",ss").Str("hi").Str("")), "/s ,ss \"hi\" \"\"\n");
    // Whole floats print without a decimal point; only the tag tells them from integers.
    EXPECT_EQ(Lines(OscPacket().Str("/v").Str(",fff").Float(1).Float(2).Float(3)),
              "/v ,fff 1 2 3\n");
}

TEST(TextLine, FloatsInShortestRoundTripForm) {
    struct Case {
        float value;
        const char* text;
    };
    // The shorter of fixed and scientific notation wins: 1e10 takes 5 characters as "1e+10"
    // against 11 written out, while 16777216 is shorter in fixed form.
    for (Case c : {Case{0.1f, "0.1"}, Case{-0.25f, "-0.25"}, Case{3.14159f, "3.14159"},
                   Case{1e10f, "1e+10"}, Case{16777216.0f, "16777216"}, Case{-0.0f, "-0"},
                   Case{1.17549435e-38f, "1.1754944e-38"}}) {
        std::string text;
        writers::AppendFloat(text, c.value);
        EXPECT_EQ(text, c.text);
        // Minus zero compares equal to zero, so its sign is held only by the text comparison
        // above.
        EXPECT_EQ(std::stof(text), c.value) << text;
    }
}

// `shown` includes the surrounding double quotes; `name` becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct EscapeCase {
    const char* name;
    std::string text;
    const char* shown;
};

class StringArgument : public testing::TestWithParam<EscapeCase> {};

TEST_P(StringArgument, IsQuotedWithWhatCouldMisleadEscaped) {
    EXPECT_EQ(Lines(OscPacket().Str("/s").Str(",s").Str(GetParam().text)),
              std::string("/s ,s ") + GetParam().shown + "\n");
}

// Expected texts are escaped twice, once for C++ and once for the writer. The C1Control literals
// are split before "2J" because a C++ hex escape takes in every hex digit that follows, and would
// swallow the 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringArgument,
    testing::Values(EscapeCase{"QuotesAndControls", "a\"b\\c\n\x1b[2J\x7f",
                               "\"a\\\"b\\\\c\\n\\x1b[2J\\x7f\""},
                    EscapeCase{"Utf8AsWritten", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
                               "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
                    EscapeCase{"LoneContinuationByte", "a\x80z", "\"a\\x80z\""},
                    EscapeCase{"TruncatedSequence", "ab\xe2\x82", "\"ab\\xe2\\x82\""},
                    EscapeCase{"OverlongSlash", "\xc0\xaf", "\"\\xc0\\xaf\""},
                    EscapeCase{"Surrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
                    EscapeCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
                    // U+009B is a terminal's one-byte CSI.
                    EscapeCase{"C1Control",
                               "x\xc2\x9b"
                               "2J",
                               "\"x\\u009b2J\""}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(TextLine, AnAddressIsQuotedOnlyWhenItNeedsIt) {
    EXPECT_EQ(Lines(OscPacket().Str("/synth/\xc3\xa9/1").Str(",")), "/synth/\xc3\xa9/1 ,\n");
    // A blank forces the quotes but is not itself escaped.
    EXPECT_EQ(Lines(OscPacket().Str("/a b").Str(",")), "\"/a b\" ,\n");
    EXPECT_EQ(Lines(OscPacket().Str("/a\tb\x01").Str(",")), "\"/a\\tb\\x01\" ,\n");
    EXPECT_EQ(Lines(OscPacket().Str("/q\"").Str(",")), "\"/q\\\"\" ,\n");
    EXPECT_EQ(Lines(OscPacket().Str("/\xff").Str(",")), "\"/\\xff\" ,\n");
}

TEST(TextLine, OtherPeersTypes) {
    OscPacket p;
    p.Str("/x").Str(",hdTFNIc");
    p.Int(0xffffffff).Int(0xfffffffb); // h: -5
    p.Int(0x3ff80000).Int(0);          // d: 1.5
    p.Int('q');                        // c
    EXPECT_EQ(Lines(p), "/x ,hdTFNIc -5 1.5 true false nil infinitum 'q'\n");
    // Brackets have no data either, yet each prints as an item of its own.
    EXPECT_EQ(Lines(OscPacket().Str("/arr").Str(",[i[]]").Int(1)), "/arr ,[i[]] [ 1 [ ] ]\n");
}

TEST(TextLine, BlobsShowTheirSizeAndHeadUnlessFull) {
    OscPacket small;
    // The size counts 3 bytes; the fourth is padding and must not show up in the hex.
    small.Str("/b").Str(",b").Int(3).Raw({0xde, 0xad, 0xbe, 0});
    EXPECT_EQ(Lines(small), "/b ,b [3 byte blob deadbe]\n");
    EXPECT_EQ(Lines(OscPacket().Str("/b").Str(",b").Int(0)), "/b ,b [0 byte blob]\n");
    OscPacket large;
    // 12 bytes exceed kBlobHead, so the first 8 are shown, then dots. No padding is needed at a
    // multiple of 4.
    large.Str("/b").Str(",b").Int(12).Raw({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(Lines(large), "/b ,b [12 byte blob 0001020304050607...]\n");
    writers::TextOptions full;
    full.fullBlobs = true;
    EXPECT_EQ(Lines(large, full), "/b ,b [12 byte blob 000102030405060708090a0b]\n");
}

TEST(TextLine, BundleContentsOneLineEachWithTheInnermostTimeTag) {
    const OscPacket a = OscPacket().Str("/a").Str(",i").Int(1);
    const OscPacket b = OscPacket().Str("/b").Str(",");
    // 2026-12-23T05:04:00.5 UTC as an OSC time tag: seconds since 1900, then the fraction.
    const std::uint64_t noonish = (std::uint64_t{1798002240u + 2208988800u} << 32) | 0x80000000u;
    OscPacket inner = OscPacket::Bundle(noonish);
    inner.Element(b);
    OscPacket outer = OscPacket::Bundle(1);
    // The second `a` comes after the inner bundle, so its line must return to the outer time tag.
    outer.Element(a).Element(inner).Element(a);
    EXPECT_EQ(Lines(outer), "[bundle immediately] /a ,i 1\n"
                            "[bundle 4006991040.500000000 2026-12-23T05:04:00.500000000Z] /b ,\n"
                            "[bundle immediately] /a ,i 1\n");
}

TEST(TextLine, TimestampsBeginEachLineWithTheArrival) {
    OscPacket outer = OscPacket::Bundle(1);
    outer.Element(OscPacket().Str("/a").Str(",")).Element(OscPacket().Str("/b").Str(","));
    std::vector<unsigned char> bytes = outer.bytes;
    writers::Arrival arrival;
    arrival.data = bytes.data();
    arrival.size = bytes.size();
    std::strcpy(arrival.sender, "127.0.0.1");
    arrival.senderPort = 40000;
    arrival.unixSeconds = 0;
    // Six digits are shown, cut and not rounded: 123456789 gives .123456, not .123457.
    arrival.nanoseconds = 123456789;
    writers::TextOptions options;
    options.timestamps = true;
    std::string out;
    writers::WriteText(arrival, options, out);
    EXPECT_EQ(out, "1970-01-01T00:00:00.123456Z 127.0.0.1:40000 [bundle immediately] /a ,\n"
                   "1970-01-01T00:00:00.123456Z 127.0.0.1:40000 [bundle immediately] /b ,\n");
}

TEST(TextLine, UtcDatesAcrossTheCalendar) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Covers a leap day in a century year divisible by 400, the OSC epoch, a negative second that
    // must fall on the previous day, and a time beyond signed 32 bits. Zero digits leave out the
    // decimal point too.
    for (Case c : {Case{0, "1970-01-01T00:00:00Z"}, Case{951782400, "2000-02-29T00:00:00Z"},
                   Case{-2208988800, "1900-01-01T00:00:00Z"}, Case{-1, "1969-12-31T23:59:59Z"},
                   Case{4102444799, "2099-12-31T23:59:59Z"}}) {
        std::string text;
        writers::AppendUtc(text, c.seconds, 0, 0);
        EXPECT_EQ(text, c.text);
    }
}

struct RawCase {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* line;
};

class NotOsc : public testing::TestWithParam<RawCase> {};

TEST_P(NotOsc, IsOneRawLineWithItsReason) {
    EXPECT_EQ(Lines(GetParam().bytes), GetParam().line);
}

// TrailingBytes has one `i` tag but two integers, so 4 bytes are left over. The malformed bundle
// holds a complete /ok message, then an element size of 64 with nothing behind it; the whole
// datagram must become one raw line with no line for /ok.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, NotOsc,
    testing::Values(
        RawCase{"Empty", {}, "raw 0 bytes (not OSC: empty datagram)\n"},
        RawCase{
            "Text", {'a', 'b', 'c'}, "raw 3 bytes 616263 (not OSC: size is not a multiple of 4)\n"},
        RawCase{"TrailingBytes", OscPacket().Str("/a").Str(",i").Int(1).Int(2).bytes,
                "raw 16 bytes 2f6100002c69000000000001000000"
                "02 (not OSC: trailing bytes after the arguments)\n"},
        RawCase{"MalformedBundleHidesItsGoodMessages",
                OscPacket::Bundle(1).Element(OscPacket().Str("/ok").Str(",")).Int(64).bytes,
                "raw 32 bytes 2362756e646c65000000000000000001000000082f6f6b002c00000000000040"
                " (not OSC: bundle element size runs past the end of the bundle)\n"}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

} // namespace
