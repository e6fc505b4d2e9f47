// End-to-end: `lattice catch` as a user runs it, fed by hand-built datagrams and by the program's
// own send; JSON Lines read back with Python's json; and the demo's Catcher step.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "sockets/WinSock.h"

namespace {

using cli_test::Child;
using cli_test::Result;
using cli_test::RunProgram;
using Bytes = std::vector<unsigned char>;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Hand-built OSC: strings NUL-padded to 4 bytes, numbers big-endian.
struct Osc {
    Bytes bytes;
    Osc& Str(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        do
            bytes.push_back(0);
        while (bytes.size() % 4 != 0);
        return *this;
    }
    Osc& Int(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        return *this;
    }
    Osc& Element(const Osc& packet) {
        Int(static_cast<std::uint32_t>(packet.bytes.size()));
        bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
        return *this;
    }
};

// A port of 127.0.0.1 that was free a moment ago.
std::uint16_t FreePort() {
    cli_test::Receiver probe;
    return probe.Port();
}

// A catch child on a free port, bounded in time, ready once it says where it catches.
class Catching {
public:
    explicit Catching(std::vector<std::string> options)
        : port(FreePort()), child(LATTICE_PROGRAM, WithDefaults(port, std::move(options))) {
        ready = child.WaitForErr("catching on", 10).has_value();
    }
    bool Ready() const { return ready; }
    std::uint16_t Port() const { return port; }
    void Send(const Bytes& bytes) { cli_test::SendDatagram(port, bytes); }
    bool Printed(const std::string& text, double seconds) {
        return child.WaitForOut(text, seconds).has_value();
    }
    Result Finish() { return child.Finish(20); }

private:
    static std::vector<std::string> WithDefaults(std::uint16_t port,
                                                 std::vector<std::string> options) {
        std::vector<std::string> args = {"catch", "--port", std::to_string(port), "--timeout",
                                         "10"};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    std::uint16_t port;
    Child child;
    bool ready = false;
};

TEST(CatchCommand, PrintsEachChangeOfTheValueOrTheLastMatch) {
    Catching catching({"--pattern", "/synth/*", "--count", "4"});
    ASSERT_TRUE(catching.Ready());
    catching.Send(Osc().Str("/synth/freq").Str(",f").Int(0x43dc0000).bytes); // 440
    ASSERT_TRUE(catching.Printed("/synth/freq ,f 440 \u2192 440\n", 5));
    catching.Send(Osc().Str("/other").Str(",f").Int(0x3f800000).bytes);
    // The same value again is a new match: printed.
    catching.Send(Osc().Str("/synth/freq").Str(",f").Int(0x43dc0000).bytes);
    ASSERT_TRUE(catching.Printed("440\n/synth/freq ,f 440 \u2192 440\n", 5));
    // A string keeps the value; the match is new.
    catching.Send(Osc().Str("/synth/name").Str(",s").Str("saw").bytes);
    ASSERT_TRUE(catching.Printed("/synth/name ,s \"saw\" \u2192 440\n", 5));
    // The last match of a bundle, after the others in it.
    Osc bundle;
    bundle.Str("#bundle").Int(0).Int(1);
    bundle.Element(Osc().Str("/synth/gate").Str(",i").Int(0));
    bundle.Element(Osc().Str("/synth/gate").Str(",T"));
    bundle.Element(Osc().Str("/elsewhere").Str(",i").Int(9));
    catching.Send(bundle.bytes);
    const Result caught = catching.Finish();
    EXPECT_EQ(caught.exitCode, 0) << caught.err;
    EXPECT_EQ(Lines(caught.out), (std::vector<std::string>{"/synth/freq ,f 440 \u2192 440",
                                                           "/synth/freq ,f 440 \u2192 440",
                                                           "/synth/name ,s \"saw\" \u2192 440",
                                                           "/synth/gate ,T true \u2192 1"}));
    EXPECT_TRUE(Contains(caught.err, "catching on 127.0.0.1:" + std::to_string(catching.Port()) +
                                         ", pattern /synth/*, argument 0, 60 Hz"))
        << caught.err;
    EXPECT_TRUE(Contains(caught.err, "caught 4 changes")) << caught.err;
}

TEST(CatchCommand, TakesWhatTheProgramsOwnSendSendsAtTheIndexAskedFor) {
    Catching catching({"--index", "2", "--count", "1", "--rate", "200"});
    ASSERT_TRUE(catching.Ready());
    const std::string target = "127.0.0.1:" + std::to_string(catching.Port());
    ASSERT_EQ(RunProgram({"send", "-t", target, "/mix", "1.5", "s:x", "i:-7"}).exitCode, 0);
    const Result caught = catching.Finish();
    EXPECT_EQ(caught.exitCode, 0) << caught.err;
    EXPECT_EQ(Lines(caught.out), (std::vector<std::string>{"/mix ,fsi 1.5 \"x\" -7 \u2192 -7"}));
}

std::string WriteTemp(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(CatchCommand, JsonLinesAreListensObjectsWithTheValueFirst) {
    ASSERT_STRNE(SYSTEM_PYTHON, "") << "python3 not found";
    Catching catching({"--format", "jsonl", "--count", "2", "--index", "1"});
    ASSERT_TRUE(catching.Ready());
    catching.Send(Osc().Str("/j").Str(",fd").Int(0x3fc00000).Int(0x40040000).Int(0).bytes);
    ASSERT_TRUE(catching.Printed("\n", 5));
    // A double beyond the float range: the value is an infinity, which JSON has no number for.
    catching.Send(Osc().Str("/j").Str(",fd").Int(0).Int(0x7fefffff).Int(0xffffffff).bytes);
    const Result caught = catching.Finish();
    ASSERT_EQ(caught.exitCode, 0) << caught.err;
    const std::string lines = WriteTemp("catch.jsonl", caught.out);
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
    EXPECT_EQ(read.exitCode, 0) << read.err << caught.out;
}

TEST(CatchCommand, ATakenPortFailsWithTheModulesReason) {
    cli_test::Receiver taken;
    const Result run = RunProgram({"catch", "--port", std::to_string(taken.Port())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(
        run.err, "lattice catch: Catcher: bind to 127.0.0.1:" + std::to_string(taken.Port()) +
                     " failed: -" + std::to_string(winsock::WSAEADDRINUSE)))
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(CatchCommand, ATimeoutEndsTheRunAndFailsItOnlyBeforeTheCount) {
    const std::string port = std::to_string(FreePort());
    const Result quiet = RunProgram({"catch", "--port", port, "--timeout", "0.3"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(Contains(quiet.err, "caught 0 changes")) << quiet.err;
    const Result short_ = RunProgram({"catch", "--port", port, "--timeout", "0.3", "--count", "2"});
    EXPECT_EQ(short_.exitCode, 1);
    EXPECT_TRUE(Contains(short_.err, "lattice catch: no change for 0.3 s; 0 of 2")) << short_.err;
}

TEST(CatchCommand, BadUsageExitsWithTwoAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--port", "0"}, "--port takes a port from 1 to 65535"},
        {{"--port", "70000"}, "--port"},
        {{"--rate", "0"}, "--rate takes more than 0"},
        {{"--rate", "-1"}, "--rate"},
        {{"--index", "-1"}, "--index takes a whole number from 0"},
        {{"--format", "xml"}, "--format takes text or jsonl, not \"xml\""},
        {{"--bind", "1.2.3"}, "--bind"},
        {{"extra"}, "extra"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"catch"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 2) << c.args[0];
        EXPECT_TRUE(Contains(run.err, "lattice catch: ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
}

TEST(InfoCommand, PrintsCatchersRecordAndSlots) {
    const Result run = RunProgram({"info", LATTICE_PLUGIN_DIR "/Catcher" LATTICE_MODULE_SUFFIX});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 13u) << run.out;
    EXPECT_EQ(lines[1], "typeName    \"Catcher\"");
    EXPECT_EQ(lines[2], "typeId      {49AC2463-1508-4FB7-9801-36B7370B3768}");
    EXPECT_EQ(lines[5], "slots       7");
    EXPECT_TRUE(Contains(lines[6], "description \"IN local IP address\"")) << lines[6];
    EXPECT_TRUE(Contains(lines[12], "(Text), option 1, description \"OUT type tags of the last "
                                    "matching message\""))
        << lines[12];
}

TEST(DemoCommand, TheLastStepCatchesEveryValueAsItWentIn) {
    const Result run = RunProgram({"demo"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "demo: 6 of 6 messages came out of Catcher as they went in"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "caught    /demo/mixed \u2192 440 -7 0.5 0 -1\n"
                                  "          byte-exact, values as sent\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "caught    /demo/ping \u2192 (no numbers)\n"
                                  "          byte-exact\n"))
        << run.out;
}

} // namespace
