// End-to-end: `lattice listen` as a user runs it, with datagrams from hand-built bytes, from the
// program's own send, and from liblo through Python; JSON Lines read back with Python's json.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "ProgramRun.h"

namespace {

using namespace cli_test;
using testing_support::OscPacket;
using Bytes = std::vector<unsigned char>;

// A listen child on a port of 127.0.0.1 it picks itself.
class Listener : public ReceivingRun {
public:
    explicit Listener(const std::vector<std::string>& options)
        : ReceivingRun("listen", 0, "listening on", options) {}
};

TEST(ListenBundles, NestedBundlesOneLinePerMessageAndAMalformedOneRaw) {
    Listener listen({"--count", "3"});
    ASSERT_NE(listen.Port(), 0);
    const OscPacket a = OscPacket().Str("/a").Str(",i").Int(1);
    OscPacket inner = OscPacket::Bundle((std::uint64_t{4006991040u} << 32) | 0x80000000u);
    inner.Element(OscPacket().Str("/in").Str(",s").Str("x"));
    OscPacket outer = OscPacket::Bundle(1);
    outer.Element(a).Element(inner);
    listen.Send(outer.bytes);
    // The second element claims more bytes than the bundle holds.
    OscPacket lying = OscPacket::Bundle(1);
    lying.Element(a).Int(400).Raw(a.bytes);
    listen.Send(lying.bytes);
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
    EXPECT_TRUE(Contains(heard.err, "received 3 datagrams, 0 dropped by the kernel")) << heard.err;
}

// A second OSC implementation writes the bundle: liblo, through its Python binding.
TEST(ListenBundles, ABundleFromLiblo) {
    ASSERT_STRNE(SYSTEM_PYTHON, "") << "python3 not found";
    Listener listen({"--count", "1"});
    ASSERT_NE(listen.Port(), 0);
    const std::string script = WriteTemp("liblo-bundle.py", R"(import sys, liblo
target = liblo.Address("127.0.0.1", int(sys.argv[1]))
bundle = liblo.Bundle(liblo.time() + 60, liblo.Message("/lo/one", 1, 2.5, "s"),
                      liblo.Message("/lo/two", ("h", 1 << 40)))
liblo.send(target, bundle)
)");
    Child python(SYSTEM_PYTHON, {script, std::to_string(listen.Port())});
    Result sent = python.Finish(20);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    Result heard = listen.Finish();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    const std::vector<std::string> lines = Lines(heard.out);
    ASSERT_EQ(lines.size(), 2u) << heard.out;
    EXPECT_EQ(lines[0].rfind("[bundle ", 0), 0u) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "] /lo/one ,ifs 1 2.5 \"s\"")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "] /lo/two ,h 1099511627776")) << lines[1];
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
    blob.Str("/b").Str(",b").Int(10).Raw({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0});
    for (const bool full : {false, true}) {
        Listener listen(full ? std::vector<std::string>{"--count", "1", "--full"}
                             : std::vector<std::string>{"--count", "1"});
        ASSERT_NE(listen.Port(), 0);
        listen.Send(blob.bytes);
        Result heard = listen.Finish();
        EXPECT_EQ(heard.out, full ? "/b ,b [10 byte blob 00010203040506070809]\n"
                                  : "/b ,b [10 byte blob 0001020304050607...]\n");
    }
}

// Every argument type through listen's JSON Lines, read back by Python's json module.
TEST(ListenJsonLines, EveryArgumentTypeReadsBackInPython) {
    ASSERT_STRNE(SYSTEM_PYTHON, "") << "python3 not found";
    Listener listen({"--count", "2", "--format", "jsonl"});
    ASSERT_NE(listen.Port(), 0);
    OscPacket all;
    all.Str("/all").Str(",ifsSbhtdcrmTFNI[s]");
    all.Int(0xfffffff9).Int(0x3e800000).Str("caf\xc3\xa9").Str("sym");
    all.Int(3).Raw({1, 2, 3, 0});
    all.Int(0xffffffff).Int(0xfffffffe); // h: -2
    all.Int(0).Int(1);                   // t: immediately
    all.Int(0x40040000).Int(0);          // d: 2.5
    all.Int('Z').Int(0xff0000ff).Int(0x00903c40);
    all.Str("in");
    listen.Send(all.bytes);
    listen.Send({'n', 'o', 't'});
    Result heard = listen.Finish();
    ASSERT_EQ(heard.exitCode, 0) << heard.err;
    const std::string lines = WriteTemp("listen.jsonl", heard.out);
    const std::string script = WriteTemp("read-jsonl.py", R"(import json, sys
for line in open(sys.argv[1]):
    d = json.loads(line)
    if d["kind"] == "raw":
        print("raw", d["size"], d["reason"], d["hex"], d["from"]["address"])
        continue
    assert d["from"]["address"] == "127.0.0.1" and 0 < d["from"]["port"] < 65536
    assert d["received"].endswith("Z") and len(d["received"]) == 30
    print(d["address"], d["types"], json.dumps(d["args"], ensure_ascii=False, sort_keys=True))
)");
    Child python(SYSTEM_PYTHON, {script, lines});
    Result read = python.Finish(20);
    ASSERT_EQ(read.exitCode, 0) << read.err << heard.out;
    EXPECT_EQ(Lines(read.out),
              (std::vector<std::string>{
                  "/all ifsSbhtdcrmTFNI[s] "
                  "[{\"type\": \"i\", \"value\": -7}, {\"type\": \"f\", \"value\": 0.25}, "
                  "{\"type\": \"s\", \"value\": \"caf\xc3\xa9\"}, "
                  "{\"type\": \"S\", \"value\": \"sym\"}, "
                  "{\"hex\": \"010203\", \"size\": 3, \"type\": \"b\"}, "
                  "{\"type\": \"h\", \"value\": -2}, {\"type\": \"t\", \"value\": 1}, "
                  "{\"type\": \"d\", \"value\": 2.5}, {\"type\": \"c\", \"value\": 90}, "
                  "{\"type\": \"r\", \"value\": 4278190335}, "
                  "{\"type\": \"m\", \"value\": 9452608}, {\"type\": \"T\", \"value\": true}, "
                  "{\"type\": \"F\", \"value\": false}, {\"type\": \"N\", \"value\": null}, "
                  "{\"type\": \"I\"}, "
                  "{\"type\": \"[\", \"value\": [{\"type\": \"s\", \"value\": \"in\"}]}]",
                  "raw 3 size is not a multiple of 4 6e6f74 127.0.0.1"}));
}

// A burst as fast as the sender goes: what the socket could not hold is counted, so nothing is
// lost without a word. The kernel stamps its count on each datagram it queues, so a last
// datagram, sent until one arrives, brings the count past the whole burst.
TEST(ListenBurst, EveryDatagramOfABurstIsReceivedOrCountedAsDropped) {
    Listener listen({"--timeout", "3"});
    ASSERT_NE(listen.Port(), 0);
    Result burst = RunProgram({"send", "-t", listen.Target(), "-c", "100000", "-q", "/burst"}, 120);
    ASSERT_EQ(burst.exitCode, 0) << burst.err;
    const Bytes last = OscPacket().Str("/last").Str(",").bytes;
    int lastSent = 0;
    for (bool seen = false; !seen && lastSent < 100; seen = listen.Printed("/last ,", 0.2)) {
        listen.Send(last);
        ++lastSent;
    }
    Result heard = listen.Finish();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    std::size_t burstLines = 0;
    for (const std::string& line : Lines(heard.out))
        burstLines += line == "/burst ," ? 1 : 0;
    const std::size_t at = heard.err.find("datagrams, ");
    ASSERT_NE(at, std::string::npos) << heard.err;
    const unsigned long long dropped = std::stoull(heard.err.substr(at + 11));
    EXPECT_TRUE(Contains(heard.err, " dropped by the kernel")) << heard.err;
    EXPECT_GE(burstLines + dropped, 100000u) << heard.err;
    EXPECT_LE(burstLines + dropped, 100000u + static_cast<unsigned>(lastSent)) << heard.err;
}

} // namespace
