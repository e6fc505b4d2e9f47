// End-to-end: `lattice catch` as a user runs it, fed by hand-built datagrams and by the program's
// own send, and the demo's Catcher step (its JSON Lines read back by Python: PythonReadTests.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "ProgramRun.h"
#include "sockets/WinSock.h"

namespace {

using namespace cli_test;
using testing_support::OscPacket;

// Each message waits for the line of the one before it where one is due. The last match of an
// evaluation wins, so two matching messages taken in the same evaluation would print one line
// instead of two, and the count of 4 would not be reached.
TEST(CatchCommand, PrintsEachChangeOfTheValueOrTheLastMatch) {
    Catching catching({"--pattern", "/synth/*", "--count", "4"});
    ASSERT_NE(catching.Port(), 0);
    // The argument is given as the bits of a float: 0x43dc0000 has exponent 135 - 127 = 8 and
    // fraction 1.71875, and 1.71875 * 256 = 440.
    catching.Send(OscPacket().Str("/synth/freq").Str(",f").Int(0x43dc0000).bytes); // 440
    ASSERT_TRUE(catching.Printed("/synth/freq ,f 440 \u2192 440\n", 5));
    // Outside the pattern, so it must print nothing; if it were let through, its value of 1 would
    // show in the lines compared at the end.
    catching.Send(OscPacket().Str("/other").Str(",f").Int(0x3f800000).bytes);
    // The same value again is a new match: printed.
    catching.Send(OscPacket().Str("/synth/freq").Str(",f").Int(0x43dc0000).bytes);
    // The expected text starts with the end of the previous line. Without that, the first
    // message's identical line would satisfy the check before the second had arrived.
    ASSERT_TRUE(catching.Printed("440\n/synth/freq ,f 440 \u2192 440\n", 5));
    // A string keeps the value; the match is new.
    catching.Send(OscPacket().Str("/synth/name").Str(",s").Str("saw").bytes);
    ASSERT_TRUE(catching.Printed("/synth/name ,s \"saw\" \u2192 440\n", 5));
    // The last match of a bundle, after the others in it.
    OscPacket bundle = OscPacket::Bundle(1);
    // The bundle arrives as one datagram, so it makes one change. The 0 here is overtaken by the
    // true after it and never printed, and /elsewhere does not match although it comes last. The
    // one line shows ,T and the value 1.
    bundle.Element(OscPacket().Str("/synth/gate").Str(",i").Int(0));
    bundle.Element(OscPacket().Str("/synth/gate").Str(",T"));
    bundle.Element(OscPacket().Str("/elsewhere").Str(",i").Int(9));
    catching.Send(bundle.bytes);
    // The bundle brought the fourth change, which meets --count 4, so the program ends by itself
    // with exit code 0.
    const Result caught = catching.Finish();
    EXPECT_EQ(caught.exitCode, 0) << caught.err;
    EXPECT_EQ(Lines(caught.out), (std::vector<std::string>{"/synth/freq ,f 440 \u2192 440",
                                                           "/synth/freq ,f 440 \u2192 440",
                                                           "/synth/name ,s \"saw\" \u2192 440",
                                                           "/synth/gate ,T true \u2192 1"}));
    // Neither the index nor the rate was given, so this pins their defaults as well. Such notes go
    // to the error stream, which leaves the standard output to the changes alone.
    EXPECT_TRUE(Contains(caught.err, "catching on 127.0.0.1:" + std::to_string(catching.Port()) +
                                         ", pattern /synth/*, argument 0, 60 Hz"))
        << caught.err;
    EXPECT_TRUE(Contains(caught.err, "caught 4 changes")) << caught.err;
}

// Indexes count from 0: 1.5 is argument 0, "x" is 1 and -7 is 2. The line lists every argument,
// while the value after the arrow is the chosen one.
TEST(CatchCommand, TakesWhatTheProgramsOwnSendSendsAtTheIndexAskedFor) {
    Catching catching({"--index", "2", "--count", "1", "--rate", "200"});
    ASSERT_NE(catching.Port(), 0);
    ASSERT_EQ(RunProgram({"send", "-t", catching.Target(), "/mix", "1.5", "s:x", "i:-7"}).exitCode,
              0);
    const Result caught = catching.Finish();
    EXPECT_EQ(caught.exitCode, 0) << caught.err;
    EXPECT_EQ(Lines(caught.out), (std::vector<std::string>{"/mix ,fsi 1.5 \"x\" -7 \u2192 -7"}));
}

TEST(CatchCommand, ATakenPortFailsWithTheModulesReason) {
    // Holds its port for the whole test, so the bind in the program has to fail.
    Receiver taken;
    const Result run = RunProgram({"catch", "--port", std::to_string(taken.Port())});
    EXPECT_EQ(run.exitCode, 1);
    // The module reports minus the Winsock error; the constant is positive, hence the dash written
    // before it.
    EXPECT_TRUE(Contains(
        run.err, "lattice catch: Catcher: bind to 127.0.0.1:" + std::to_string(taken.Port()) +
                     " failed: -" + std::to_string(winsock::WSAEADDRINUSE)))
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(CatchCommand, ATimeoutEndsTheRunAndFailsItOnlyBeforeTheCount) {
    // Both runs use this port one after the other, so the first must have let go of it by the time
    // the second binds.
    const std::string port = std::to_string(FreePort());
    const Result quiet = RunProgram({"catch", "--port", port, "--timeout", "0.3"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(Contains(quiet.err, "caught 0 changes")) << quiet.err;
    // With a count asked for, the same silence is a failure: exit code 1, and the message says how
    // many of the 2 came.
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
        // Bad usage exits with 2, which keeps it apart from a run that started and failed, such as
        // a taken port, which exits with 1.
        EXPECT_EQ(run.exitCode, 2) << c.args[0];
        EXPECT_TRUE(Contains(run.err, "lattice catch: ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
}

TEST(InfoCommand, PrintsCatchersRecordAndSlots) {
    const Result run = RunProgram({"info", LATTICE_PLUGIN_DIR "/Catcher" LATTICE_MODULE_SUFFIX});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Six lines about the module and one for each of its 7 slots make 13, so lines[6] is the first
    // slot and lines[12] the last. The check is fatal because the indexing below relies on it.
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
    // This message carries no numbers, so no values are claimed: the newline straight after
    // "byte-exact" rules out the ", values as sent" of the message above.
    EXPECT_TRUE(Contains(run.out, "caught    /demo/ping \u2192 (no numbers)\n"
                                  "          byte-exact\n"))
        << run.out;
}

} // namespace
