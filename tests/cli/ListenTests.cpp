// End-to-end: `lattice listen` as a user runs it, with datagrams from hand-built bytes and from the
// program's own send (what needs Python or the kernel's drop count is in files of their own).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "ProgramRun.h"

namespace {

using namespace cli_test;
using testing_support::OscPacket;

TEST(ListenBundles, NestedBundlesOneLinePerMessageAndAMalformedOneRaw) {
    // The count is of datagrams, not lines: three are sent below and four lines come out, because
    // the first one holds two messages.
    Listener listen({"--count", "3"});
    ASSERT_NE(listen.Port(), 0);
    const OscPacket a = OscPacket().Str("/a").Str(",i").Int(1);
    // The upper 32 bits are seconds since 1900 and the lower 32 a binary fraction, so 0x80000000
    // is half a second. 4006991040 less the 2208988800 seconds from 1900 to 1970 gives
    // 2026-12-23T05:04:00 UTC.
    OscPacket inner = OscPacket::Bundle((std::uint64_t{4006991040u} << 32) | 0x80000000u);
    inner.Element(OscPacket().Str("/in").Str(",s").Str("x"));
    // A time tag of 1 is OSC's special value for "immediately". The inner bundle keeps its own
    // time, so the two messages print different prefixes.
    OscPacket outer = OscPacket::Bundle(1);
    outer.Element(a).Element(inner);
    listen.Send(outer.bytes);
    // The second element claims more bytes than the bundle holds.
    OscPacket lying = OscPacket::Bundle(1);
    // 16 bytes of bundle header, 4 + 12 for the good element, then a size of 400 with 12 bytes
    // behind it: 48 in all. The good element must not be printed by itself, as the datagram gives
    // one raw line.
    lying.Element(a).Int(400).Raw(a.bytes);
    listen.Send(lying.bytes);
    // Arrives after the malformed datagram, to show that listen went on.
    listen.Send(OscPacket().Str("/after").Str(",").bytes);
    Result heard = listen.Finish();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    const std::vector<std::string> lines = Lines(heard.out);
    ASSERT_EQ(lines.size(), 4u) << heard.out;
    EXPECT_EQ(lines[0], "[bundle immediately] /a ,i 1");
    EXPECT_EQ(lines[1],
              "[bundle 4006991040.500000000 2026-12-23T05:04:00.500000000Z] /in ,s \"x\"");
    EXPECT_EQ(lines[2].rfind("raw 48 bytes 2362756e646c65", 0), 0u) << lines[2];
    EXPECT_TRUE(
        Contains(lines[2], "(not OSC: bundle element size runs past the end of the bundle)"))
        << lines[2];
    EXPECT_EQ(lines[3], "/after ,");
    EXPECT_TRUE(Contains(heard.err, ReceivedNoneDropped(3))) << heard.err;
}

TEST(ListenOptions, BindsTheAddressAskedForAndStampsTheLines) {
    Listener listen({"--bind", "127.0.0.1", "--count", "1", "--timestamps"});
    ASSERT_NE(listen.Port(), 0);
    ASSERT_EQ(RunProgram({"send", "-t", listen.Target(), "/stamp", "-1"}).exitCode, 0);
    Result heard = listen.Finish();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    const std::vector<std::string> lines = Lines(heard.out);
    ASSERT_EQ(lines.size(), 1u) << heard.out;
    // "2026-12-23T05:04:00.123456Z 127.0.0.1:PORT /stamp ,f -1"
    const std::string& line = lines[0];
    ASSERT_GT(line.size(), 28u);
    EXPECT_EQ(line[10], 'T');
    EXPECT_EQ(line.substr(26, 12), "Z 127.0.0.1:") << line;
    EXPECT_TRUE(Contains(line, " /stamp ,f -1")) << line;
}

TEST(ListenOptions, BlobHeadsAndFullBlobs) {
    OscPacket blob;
    // The size, 10, counts the data alone; the two zero bytes after it are padding to a multiple
    // of 4 and must not be printed. Without --full the line stops after 8 bytes and adds "...".
    blob.Str("/b").Str(",b").Int(10).Raw({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0});
    for (const bool full : {false, true}) {
        // A new listener for each form, since --count 1 ends the program after one datagram.
        Listener listen(full ? std::vector<std::string>{"--count", "1", "--full"}
                             : std::vector<std::string>{"--count", "1"});
        ASSERT_NE(listen.Port(), 0);
        listen.Send(blob.bytes);
        Result heard = listen.Finish();
        EXPECT_EQ(heard.out, full ? "/b ,b [10 byte blob 00010203040506070809]\n"
                                  : "/b ,b [10 byte blob 0001020304050607...]\n");
    }
}

} // namespace
