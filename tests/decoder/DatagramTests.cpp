// The decoder against datagrams written out byte for byte and against datagrams that lie about
// their own layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "DatagramText.h"
#include "decoder/Datagram.h"

namespace {

using namespace decoder_test;
using testing_support::OscPacket;

// Twelve bytes: "/ok" with its NUL, ",i" padded to four, and the int32 1. The bundle cases below
// rely on that length when they state a false element size.
const Bytes kGood = B("/ok\0,i\0\0\0\0\0\x01");

TEST(Decoder, ReadsEveryArgumentTypeOfAGoldenMessage) {
    const Bytes message = B("/all\0\0\0\0"
                            ",ifsSbhtdcrmTFNI[i]\0"
                            "\xff\xff\xff\xfe"                 // i -2
                            "\x3f\xc0\x00\x00"                 // f 1.5
                            "hey\0"                            // s
                            "sym\0"                            // S
                            "\x00\x00\x00\x03\x01\x02\x03\x00" // b: 3 bytes, one pad
                            "\x80\x00\x00\x00\x00\x00\x00\x00" // h: INT64_MIN
                            "\x00\x00\x00\x01\x80\x00\x00\x00" // t: 1 s and a half
                            "\x40\x09\x21\xfb\x54\x44\x2d\x18" // d: pi
                            "\x00\x00\x00\x41"                 // c 'A'
                            "\x11\x22\x33\x44"                 // r
                            "\x00\x90\x3c\x7f"                 // m
                            "\x00\x00\x00\x07");               // i inside the array
    EXPECT_EQ(Describe(message), "0 1 /all ,ifsSbhtdcrmTFNI[i] -2 1.5 \"hey\" \"sym\" b3:123 "
                                 "-9223372036854775808 t180000000 3.14159 c41 r11223344 m903c7f "
                                 "T F N I [ 7 ]\n");
}

// Reaching index 2 means skipping the padded string and the int, four bytes each. Asking for index
// 2 before index 1 shows that a lookup does not depend on the one before it.
TEST(Decoder, ArgumentAtMatchesTheWalkAndStopsAtTheEnd) {
    const Bytes message = B("/x\0\0,sif\0\0\0\0"
                            "ab\0\0"
                            "\x00\x00\x00\x05"
                            "\x40\x00\x00\x00");
    // A null result means well-formed; otherwise it is the reason for the refusal. The assertion
    // stops the test before a Walker is set on bytes that failed.
    ASSERT_EQ(decoder::Check(message.data(), message.size()), nullptr);
    decoder::Walker walker(message.data(), message.size());
    decoder::Message m;
    decoder::MessageContext context{};
    ASSERT_TRUE(walker.Next(m, context));
    EXPECT_EQ(m.ArgumentCount(), 3u);
    decoder::Argument a{};
    ASSERT_TRUE(m.ArgumentAt(2, a));
    EXPECT_EQ(a.tag, 'f');
    EXPECT_EQ(a.float32, 2.0f);
    ASSERT_TRUE(m.ArgumentAt(1, a));
    EXPECT_EQ(a.int32, 5);
    // Indexes count from zero, so 3, the argument count itself, is the first one refused.
    EXPECT_FALSE(m.ArgumentAt(3, a));
    // A datagram that is a bare message yields exactly one step of the walk.
    EXPECT_FALSE(walker.Next(m, context));
}

TEST(Decoder, MessagesWithoutArgumentsAndTheEmptyMessage) {
    EXPECT_EQ(Describe(B("/ping\0\0\0,\0\0\0")), "0 1 /ping ,\n");
    EXPECT_EQ(Describe(B("/\0\0\0,\0\0\0")), "0 1 / ,\n");
    // A default-constructed message has no datagram behind it, yet its accessors must still answer
    // with empty text and no arguments.
    const decoder::Message empty;
    EXPECT_EQ(empty.Address(), "");
    EXPECT_EQ(empty.TypeTags(), "");
    decoder::Argument a{};
    EXPECT_FALSE(empty.ArgumentAt(0, a));
}

// The last /b follows two closed bundles and must be back at depth 1 with the outer time tag,
// which shows that the walk restores the context on leaving a bundle. The empty bundle tagged 5
// adds no line.
TEST(Decoder, NestedBundlesInOrderWithTheInnermostTimeTag) {
    const Bytes a = B("/a\0\0,i\0\0\0\0\0\x01");
    const Bytes b = B("/b\0\0,\0\0\0");
    const Bytes c = B("/c\0\0,s\0\0z\0\0\0");
    const Bytes datagram = Bundle(
        0xdea000000000000aull, {a, Bundle(1, {b, Bundle(0x2000000001ull, {c})}), Bundle(5, {}), b});
    EXPECT_EQ(Describe(datagram), "1 dea000000000000a /a ,i 1\n"
                                  "2 1 /b ,\n"
                                  "3 2000000001 /c ,s \"z\"\n"
                                  "1 dea000000000000a /b ,\n");
    // A bundle without elements is well-formed: the text is empty because no message was visited,
    // not because of a refusal.
    EXPECT_EQ(Describe(Bundle(1, {})), "");
}

TEST(Decoder, BundlesNestUpToTheLimitAndNoDeeper) {
    const Bytes message = B("/deep\0\0\0,\0\0\0");
    Bytes nested = message;
    // Wraps from the inside out, so the innermost bundle has time tag 1 and the outermost has the
    // limit. The expected line therefore shows the limit as depth and 1 as the tag.
    for (int level = 1; level <= decoder::kMaxBundleDepth; ++level)
        nested = Bundle(static_cast<std::uint64_t>(level), {nested});
    EXPECT_EQ(Describe(nested), std::to_string(decoder::kMaxBundleDepth) + " 1 /deep ,\n");
    // One more wrapper around the bundle just accepted is enough to be refused.
    EXPECT_EQ(Describe(Bundle(0, {nested})), "malformed: bundles nest too deep");
}

// One refused layout. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores; the reason must match the decoder's text exactly.
struct Malformed {
    const char* name;
    Bytes datagram;
    const char* reason;
};

// Lets GoogleTest print a failing case by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const Malformed& m) {
    return out << m.name;
}

class MalformedDatagram : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedDatagram, IsRejectedWithItsReason) {
    EXPECT_EQ(Describe(GetParam().datagram), std::string("malformed: ") + GetParam().reason);
}

// Several rows separate checks that could mask each other. A blob size of ffffffff would wrap to 0
// if rounded up to four in 32 bits. An element size of 14 fits in the 16 bytes left, so only its
// alignment is wrong. An element size of 8 cuts kGood before its int, which still lies inside the
// datagram: arguments must be bounded by their element, not by the whole.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MalformedDatagram,
    testing::Values(
        Malformed{"Empty", {}, "empty datagram"},
        Malformed{"SizeNotAMultipleOf4", B("/ab\0,\0\0\0\0"), "size is not a multiple of 4"},
        Malformed{"NotAnAddress", B("abc\0,\0\0\0"), "address does not begin with /"},
        Malformed{"BundleMarkMisspelt", B("#bundlx\0\0\0\0\0\0\0\0\x01"),
                  "address does not begin with /"},
        Malformed{"UnterminatedAddress", B("/abcdefg"), "address is not terminated"},
        Malformed{"AddressPaddingNotNul", B("/a\0x,\0\0\0"), "string padding holds non-zero bytes"},
        Malformed{"NoTypeTags", B("/ping\0\0\0"), "no type-tag string"},
        Malformed{"TypeTagsNotAComma", B("/a\0\0i\0\0\0"), "no type-tag string"},
        Malformed{"UnterminatedTypeTags", B("/a\0\0,iii"), "type tags are not terminated"},
        Malformed{"UnknownTypeTag", B("/a\0\0,x\0\0"), "unknown type tag"},
        Malformed{"MissingInt", B("/a\0\0,i\0\0"), "arguments run past the end of the datagram"},
        Malformed{"HalfADouble", B("/a\0\0,d\0\0\0\0\0\0"),
                  "arguments run past the end of the datagram"},
        Malformed{"UnterminatedString", B("/a\0\0,s\0\0abcd"), "string argument is not terminated"},
        Malformed{"StringPaddingMissing", B("/a\0\0,si\0ab\0\x40\0\0\0\x01"),
                  "string padding holds non-zero bytes"},
        Malformed{"BlobSizeMissing", B("/a\0\0,b\0\0"),
                  "blob size runs past the end of the datagram"},
        Malformed{"BlobSizeLies", B("/a\0\0,b\0\0\0\0\0\x09\1\2\3\4"),
                  "blob size runs past the end of the datagram"},
        Malformed{"BlobSizeHuge", B("/a\0\0,b\0\0\xff\xff\xff\xff\1\2\3\4"),
                  "blob size runs past the end of the datagram"},
        Malformed{"BlobSizeNegative", B("/a\0\0,b\0\0\x80\0\0\0\1\2\3\4"),
                  "blob size runs past the end of the datagram"},
        Malformed{"BlobPaddingNotNul", B("/a\0\0,b\0\0\0\0\0\x01\1\2\0\0"),
                  "blob padding holds non-zero bytes"},
        Malformed{"TrailingBytes", B("/a\0\0,i\0\0\0\0\0\x01\0\0\0\0"),
                  "trailing bytes after the arguments"},
        Malformed{"TrailingBytesNoArguments", B("/a\0\0,\0\0\0zzzz"),
                  "trailing bytes after the arguments"},
        Malformed{"ArrayNeverBegan", B("/a\0\0,]\0\0"), "an array ends that never began"},
        Malformed{"ArrayNeverEnds", B("/a\0\0,[i\0\0\0\0\x01"), "an array never ends"},
        Malformed{"BundleWithoutTimeTag", B("#bundle\0\0\0\0\0"), "bundle has no time tag"},
        Malformed{"BundleElementSizeTruncated",
                  OscPacket::Bundle(1).Element(kGood).Raw(B("\0\0")).bytes,
                  "size is not a multiple of 4"},
        Malformed{"BundleElementSizeLies", OscPacket::Bundle(1).Int(20).Raw(kGood).bytes,
                  "bundle element size runs past the end of the bundle"},
        Malformed{"BundleElementSizeHuge", OscPacket::Bundle(1).Int(0xfffffff0u).Raw(kGood).bytes,
                  "bundle element size runs past the end of the bundle"},
        Malformed{"BundleElementEmpty", OscPacket::Bundle(1).Element(kGood).Int(0).bytes,
                  "bundle element is empty"},
        Malformed{"BundleElementUnaligned", OscPacket::Bundle(1).Int(14).Raw(kGood).Int(0).bytes,
                  "bundle element size is not a multiple of 4"},
        Malformed{"BundleElementTooShortForItsMessage",
                  OscPacket::Bundle(1).Int(8).Raw(kGood).bytes,
                  "arguments run past the end of the datagram"},
        Malformed{"BundleElementNotOsc", Bundle(1, {B("junk")}),
                  "bundle element is neither a message nor a bundle"},
        Malformed{"BadMessageAfterAGoodOne", Bundle(1, {kGood, B("/a\0\0,b\0\0\0\0\0\x10")}),
                  "blob size runs past the end of the datagram"},
        Malformed{"InnerBundleWithoutTimeTag", Bundle(1, {B("#bundle\0")}),
                  "bundle has no time tag"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// A prefix of a valid bundle is well-formed only where it ends between the outer bundle's
// elements; every one-byte change is accepted or rejected. Neither is read outside its bytes (the
// sanitizer build checks the reads).
TEST(Decoder, TruncationsAndCorruptionsStayInsideTheDatagram) {
    // Holds an empty string, which still takes four bytes, and a five-byte blob with three bytes
    // of padding: 24 bytes in all.
    const Bytes first = B("/s\0\0,sb\0\0\0\0\0\0\0\0\x05\1\2\3\4\5\0\0\0");
    const Bytes second = Bundle(1, {kGood, kGood});
    const Bytes datagram = Bundle(7, {first, second, kGood});
    ASSERT_EQ(decoder::Check(datagram.data(), datagram.size()), nullptr);
    // With elements of 24, 48 and 12 bytes, the ends are 16 (the header alone), 44 and 96. The
    // full 112 is left out because the loop stops short of it. A cut between the inner bundle's
    // elements is no boundary, since the size stated for that bundle then runs past the end.
    const std::vector<std::size_t> boundaries = {16, 16 + 4 + first.size(),
                                                 16 + 8 + first.size() + second.size()};
    for (std::size_t size = 0; size < datagram.size(); ++size) {
        const bool boundary =
            std::find(boundaries.begin(), boundaries.end(), size) != boundaries.end();
        const std::string described = Describe(Bytes(datagram.begin(), datagram.begin() + size));
        // Looks for "malformed" at the very start only; the text of an accepted datagram with
        // messages starts with a depth digit.
        EXPECT_EQ(described.rfind("malformed", 0) == std::string::npos, boundary)
            << "prefix of " << size << ": " << described;
    }
    // Among the values are NUL, the comma, both array brackets and the blob tag, so changes hit
    // terminators and type tags as well as sizes.
    for (std::size_t at = 0; at < datagram.size(); ++at)
        for (unsigned value : {0x00u, 0x01u, 0x2cu, 0x5bu, 0x5du, 0x62u, 0x7fu, 0xffu}) {
            Bytes changed = datagram;
            changed[at] = static_cast<unsigned char>(value);
            // The text is dropped because either outcome is allowed; the call is made for its
            // reads.
            Describe(changed);
        }
}

TEST(Decoder, DecodingAllocatesNothing) {
    const Bytes datagram =
        Bundle(3, {B("/all\0\0\0\0,sbi\0\0\0\0text\0\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\x02"),
                   Bundle(1, {kGood}), B("/bad\0\0\0\0,q\0\0")});
    // Cuts off the last element, the 12-byte /bad message and its four-byte size, which leaves a
    // well-formed bundle.
    const Bytes good(datagram.begin(), datagram.end() - 12 - 4);
    int messages = 0;
    int arguments = 0;
    // Taken after both datagrams are built, since their vectors allocate; the checks wait until
    // after the loop for the same reason.
    const long before = testing_support::AllocationCount();
    for (int round = 0; round < 100; ++round) {
        decoder::Decode(
            datagram.data(), datagram.size(),
            [&](const decoder::Message&, const decoder::MessageContext&) { ++messages; });
        decoder::Decode(good.data(), good.size(),
                        [&](const decoder::Message& m, const decoder::MessageContext&) {
                            m.ForEachArgument([&](const decoder::Argument&) { ++arguments; });
                        });
    }
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
    // The unknown tag sits in the last element, yet the good messages before it were not delivered
    // either: a datagram is checked whole before the visitor sees any of it.
    EXPECT_EQ(messages, 0);
    // Three arguments in /all and one in the nested kGood, each round. This also proves that the
    // good datagram was really decoded, as a refusal would allocate nothing too.
    EXPECT_EQ(arguments, 100 * 4);
}

} // namespace
