// JSON Lines read back with the same library: every argument type, bundles, raw datagrams, and
// what JSON cannot hold as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "writers/JsonLines.h"
#include "writers/Text.h"

namespace {

using nlohmann::json;
using testing_support::OscPacket;

// Writes one datagram as JSON Lines with a fixed sender port and arrival time, and returns each
// line parsed. A line that is not valid JSON throws and so fails the test.
std::vector<json> Parsed(const std::vector<unsigned char>& bytes, const char* sender = "") {
    // A fresh copy without spare capacity, so that the sanitizer can see a read past the
    // datagram's end.
    std::vector<unsigned char> exact(bytes);
    writers::Arrival arrival;
    arrival.data = exact.data();
    arrival.size = exact.size();
    std::strcpy(arrival.sender, sender);
    arrival.senderPort = 9999;
    // 2026-12-23 05:04:00 UTC. The 5 nanoseconds show that the fraction is padded to nine digits.
    arrival.unixSeconds = 1798002240;
    arrival.nanoseconds = 5;
    std::string out;
    writers::WriteJsonLines(arrival, out);
    EXPECT_FALSE(out.empty());
    // Checked here because getline would accept a last line without its newline.
    EXPECT_EQ(out.back(), '\n');
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    return lines;
}

TEST(JsonLines, EveryArgumentTypeTyped) {
    OscPacket p;
    p.Str("/all").Str(",ifsSbhtdcrmTFNI[i]");
    // 0xfffffff9 is -7 as a signed 32-bit integer.
    p.Int(0xfffffff9).Float(0.25f).Str("h\xc3\xa9").Str("sym");
    // The blob's size is 2; the two zeros only pad it to a multiple of four and must not show up
    // in the hex.
    p.Int(2).Raw({0xab, 0xcd, 0, 0});
    p.Int(0x80000000).Int(0); // h: INT64_MIN
    // The high word comes first: 0xffffffff00000001 is 18446744069414584321, too large for a
    // signed 64-bit integer, so t must be written as unsigned.
    p.Int(0xffffffff).Int(1); // t
    p.Int(0xbff00000).Int(0); // d: -1
    // The c, r and m arguments are expected as plain numbers: 65, 287454020 and 9452671.
    p.Int('A').Int(0x11223344).Int(0x00903c7f);
    // The i inside the brackets, which is expected nested in the array's value.
    p.Int(42);
    const std::vector<json> lines = Parsed(p.bytes, "127.0.0.1");
    ASSERT_EQ(lines.size(), 1u);
    const json& line = lines[0];
    EXPECT_EQ(line["kind"], "message");
    EXPECT_EQ(line["address"], "/all");
    EXPECT_EQ(line["types"], "ifsSbhtdcrmTFNI[i]");
    EXPECT_EQ(line["received"], "2026-12-23T05:04:00.000000005Z");
    EXPECT_EQ(line["from"], json({{"address", "127.0.0.1"}, {"port", 9999}}));
    EXPECT_FALSE(line.contains("bundle"));
    const json expected = json::parse(R"([
        {"type":"i","value":-7}, {"type":"f","value":0.25}, {"type":"s","value":"hé"},
        {"type":"S","value":"sym"}, {"type":"b","size":2,"hex":"abcd"},
        {"type":"h","value":-9223372036854775808}, {"type":"t","value":18446744069414584321},
        {"type":"d","value":-1.0}, {"type":"c","value":65}, {"type":"r","value":287454020},
        {"type":"m","value":9452671}, {"type":"T","value":true}, {"type":"F","value":false},
        {"type":"N","value":null}, {"type":"I"}, {"type":"[","value":[{"type":"i","value":42}]}
    ])");
    EXPECT_EQ(line["args"], expected) << line["args"].dump();
}

// JSON has no NaN or infinity, so value is null and text names the number. The byte 0xff cannot
// occur in UTF-8: value shows U+FFFD (ef bf bd) in its place, and hex keeps the original bytes 61
// ff.
TEST(JsonLines, FloatsJsonCannotHoldAndStringsThatAreNotUtf8) {
    OscPacket p;
    p.Str("/odd").Str(",fffs");
    p.Float(std::nanf("")).Float(INFINITY).Float(-INFINITY).Str("a\xff");
    const json args = Parsed(p.bytes)[0]["args"];
    EXPECT_EQ(args[0], json({{"type", "f"}, {"value", nullptr}, {"text", "nan"}}));
    EXPECT_EQ(args[1], json({{"type", "f"}, {"value", nullptr}, {"text", "inf"}}));
    EXPECT_EQ(args[2], json({{"type", "f"}, {"value", nullptr}, {"text", "-inf"}}));
    EXPECT_EQ(args[3], json({{"type", "s"}, {"value", "a\xef\xbf\xbd"}, {"hex", "61ff"}}));
}

TEST(JsonLines, BundleMessagesCarryDepthAndTimeTag) {
    // OSC counts seconds from 1900, 2208988800 before the Unix epoch: 4006991040 becomes
    // 1798002240, or 2026-12-23 05:04:00 UTC. The fraction 0x40000000 of 2^32 is a quarter of a
    // second.
    OscPacket inner = OscPacket::Bundle((std::uint64_t{4006991040u} << 32) | 0x40000000u);
    inner.Element(OscPacket().Str("/in").Str(","));
    // Time tag 1 is OSC's special value for immediately, not a date.
    OscPacket outer = OscPacket::Bundle(1);
    outer.Element(OscPacket().Str("/out").Str(",")).Element(inner);
    const std::vector<json> lines = Parsed(outer.bytes);
    // One line for each message and none for the bundles themselves. The outer bundle's message
    // comes first at depth 1, then the nested one, which carries its own bundle's time tag.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["bundle"], json({{"depth", 1}, {"time", "immediately"}}));
    EXPECT_EQ(lines[1]["address"], "/in");
    EXPECT_EQ(lines[1]["bundle"]["depth"], 2);
    EXPECT_EQ(lines[1]["bundle"]["time"], json({{"seconds", 4006991040u},
                                                {"fraction", 0x40000000u},
                                                {"utc", "2026-12-23T05:04:00.250000000Z"}}));
}

TEST(JsonLines, ADatagramThatIsNotOscIsRawWithReasonAndHex) {
    // Three groups of four bytes, 12 in all. The string argument xyzw fills the last group and
    // leaves no room for its terminating zero, so the whole datagram is written as raw.
    const std::vector<json> lines =
        Parsed(OscPacket().Str("/a").Str(",s").Raw({'x', 'y', 'z', 'w'}).bytes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["kind"], "raw");
    EXPECT_EQ(lines[0]["size"], 12);
    EXPECT_EQ(lines[0]["reason"], "string argument is not terminated");
    EXPECT_EQ(lines[0]["hex"], "2f6100002c73000078797a77");
    EXPECT_FALSE(lines[0].contains("from"));
}

// Whatever a peer sends, both writers give whole lines: every one-byte change of a datagram
// with strings, a blob and a nested bundle (the sanitizer build watches the reads), and every
// JSON line parses.
TEST(Writers, EveryByteChangeGivesWholeLines) {
    OscPacket inner = OscPacket::Bundle(5);
    inner.Element(OscPacket().Str("/in").Str(",sS").Str("caf\xc3\xa9").Str("x"));
    OscPacket outer = OscPacket::Bundle(1);
    // The blob of 5 bytes is followed by three zeros of padding, so the float starts on a multiple
    // of four.
    outer.Element(OscPacket().Str("/b").Str(",bf").Int(5).Raw({1, 2, 3, 4, 5, 0, 0, 0}).Float(1));
    outer.Element(inner);
    for (std::size_t at = 0; at < outer.bytes.size(); ++at) {
        // Zero can end a string early; 0x2c, 0x5b and 0x62 are the characters comma, [ and b,
        // which mean something in type tags; 0x80, 0xc3 and 0xff break UTF-8 in different ways.
        for (unsigned value : {0x00u, 0x01u, 0x2cu, 0x5bu, 0x62u, 0x80u, 0xc3u, 0xffu}) {
            // Starts from the unchanged datagram each time, so that changes do not add up.
            std::vector<unsigned char> changed = outer.bytes;
            changed[at] = static_cast<unsigned char>(value);
            writers::Arrival arrival;
            arrival.data = changed.data();
            arrival.size = changed.size();
            std::string text;
            writers::WriteText(arrival, {}, text);
            // Must stop the test, because back() on an empty string is undefined.
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n');
            std::string lines;
            writers::WriteJsonLines(arrival, lines);
            // accept only reports whether a line parses and does not throw, so a bad line is
            // printed and the remaining changes are still tried.
            std::istringstream in(lines);
            for (std::string line; std::getline(in, line);)
                EXPECT_TRUE(json::accept(line)) << line;
        }
    }
}

} // namespace
