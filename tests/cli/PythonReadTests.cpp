// End-to-end with Python as the other side: liblo's Python binding writes a bundle for listen,
// and Python's json module reads back listen's and catch's JSON Lines. Debian's python3 with
// python3-liblo is there on Linux only, so the Windows build leaves this file out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "ProgramRun.h"

namespace {

using namespace cli_test;
using testing_support::OscPacket;

// A second OSC implementation writes the bundle: liblo, through its Python binding.
TEST(ListenBundles, ABundleFromLiblo) {
    ASSERT_STRNE(SYSTEM_PYTHON, "") << "python3 not found";
    Listener listen({"--count", "1"});
    // Zero means no usable port, and the script needs the number as its only argument, so the test
    // stops here before starting Python.
    ASSERT_NE(listen.Port(), 0);
    // The types come from liblo's own mapping: a plain Python int, float and str become i, f and
    // s, while 1 << 40 needs an explicit h because it does not fit 32 bits. The time tag lies a
    // minute ahead, yet the messages are expected without that wait.
    const std::string script = WriteTemp("liblo-bundle.py", R"(import sys, liblo
target = liblo.Address("127.0.0.1", int(sys.argv[1]))
bundle = liblo.Bundle(liblo.time() + 60, liblo.Message("/lo/one", 1, 2.5, "s"),
                      liblo.Message("/lo/two", ("h", 1 << 40)))
liblo.send(target, bundle)
)");
    Child python(SYSTEM_PYTHON, {script, std::to_string(listen.Port())});
    // The sender is finished before the listener, so a script that fails shows its own error text
    // rather than looking like a listener that heard nothing.
    Result sent = python.Finish(20);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    Result heard = listen.Finish();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    const std::vector<std::string> lines = Lines(heard.out);
    // A --count of 1 still gives two lines: the one bundle counts once and prints a line for each
    // message in it.
    ASSERT_EQ(lines.size(), 2u) << heard.out;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The time tag after it differs from run to run and is left unchecked.
    EXPECT_EQ(lines[0].rfind("[bundle ", 0), 0u) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "] /lo/one ,ifs 1 2.5 \"s\"")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "] /lo/two ,h 1099511627776")) << lines[1];
}

// Every argument type through listen's JSON Lines, read back by Python's json module.
TEST(ListenJsonLines, EveryArgumentTypeReadsBackInPython) {
    ASSERT_STRNE(SYSTEM_PYTHON, "") << "python3 not found";
    Listener listen({"--count", "2", "--format", "jsonl"});
    ASSERT_NE(listen.Port(), 0);
    OscPacket all;
    all.Str("/all").Str(",ifsSbhtdcrmTFNI[s]");
    // As 32-bit patterns these are -7 in two's complement and 0.25 as a float. The two escaped
    // bytes are one accented letter in UTF-8.
    all.Int(0xfffffff9).Int(0x3e800000).Str("caf\xc3\xa9").Str("sym");
    // A blob is its length, then its bytes padded to a multiple of four. The fourth byte is
    // padding and must stay out of the expected hex, 010203.
    all.Int(3).Raw({1, 2, 3, 0});
    all.Int(0xffffffff).Int(0xfffffffe); // h: -2
    all.Int(0).Int(1);                   // t: immediately
    all.Int(0x40040000).Int(0);          // d: 2.5
    // These read back as unsigned decimals: 'Z' is 90, 0xff0000ff is 4278190335 and 0x00903c40 is
    // 9452608.
    all.Int('Z').Int(0xff0000ff).Int(0x00903c40);
    all.Str("in");
    listen.Send(all.bytes);
    // Three bytes cannot be an OSC packet. It still counts towards --count 2, which lets the
    // listener end, and comes out as a raw line with hex 6e6f74.
    listen.Send({'n', 'o', 't'});
    Result heard = listen.Finish();
    ASSERT_EQ(heard.exitCode, 0) << heard.err;
    const std::string lines = WriteTemp("listen.jsonl", heard.out);
    // Sorted keys make the text comparable whatever order listen writes them in, and
    // ensure_ascii=False keeps the accented letter as UTF-8. Port and time vary, so only their
    // range and shape are asserted.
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

// The index counts from zero: with --index 1 the value is the second argument, the double, and the
// float before it appears only in args.
TEST(CatchCommand, JsonLinesAreListensObjectsWithTheValueFirst) {
    ASSERT_STRNE(SYSTEM_PYTHON, "") << "python3 not found";
    Catching catching({"--format", "jsonl", "--count", "2", "--index", "1"});
    ASSERT_NE(catching.Port(), 0);
    // The float pattern is 1.5 and the double's two halves make 2.5, so picking the wrong argument
    // would show.
    catching.Send(OscPacket().Str("/j").Str(",fd").Int(0x3fc00000).Int(0x40040000).Int(0).bytes);
    // The second packet waits until the first line is out, which also shows that output appears
    // while catch is still running.
    ASSERT_TRUE(catching.Printed("\n", 5));
    // A double beyond the float range: the value is an infinity, which JSON has no number for.
    catching.Send(OscPacket().Str("/j").Str(",fd").Int(0).Int(0x7fefffff).Int(0xffffffff).bytes);
    const Result caught = catching.Finish();
    ASSERT_EQ(caught.exitCode, 0) << caught.err;
    const std::string lines = WriteTemp("catch.jsonl", caught.out);
    // Python dicts keep the order in which keys were read, so the first key of the row is the
    // first one in the text. The oversized double must arrive as null, with "inf" kept in
    // valueText.
    const std::string script = WriteTemp("read-catch.py", R"(import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
assert len(rows) == 2, rows
assert list(rows[0])[0] == "value", rows[0]
assert rows[0]["value"] == 2.5 and rows[0]["address"] == "/j", rows[0]
assert rows[0]["kind"] == "message" and rows[0]["types"] == "fd", rows[0]
assert rows[0]["args"][0] == {"type": "f", "value": 1.5}, rows[0]
assert rows[1]["value"] is None and rows[1]["valueText"] == "inf", rows[1]
)");
    Child python(SYSTEM_PYTHON, {script, lines});
    const Result read = python.Finish(20);
    // A failed Python assert ends the script with a nonzero status, so the exit code carries the
    // verdict and stderr names the row.
    EXPECT_EQ(read.exitCode, 0) << read.err << caught.out;
}

} // namespace
