// End-to-end: the built program, the real modules loaded by file, real UDP on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "cli/Platform.h"
#include "sockets/WinSock.h"

namespace {

using cli_test::Child;
using cli_test::Contains;
using cli_test::Hex;
using cli_test::Lines;
using cli_test::Receiver;
using cli_test::Result;
using cli_test::RunProgram;

struct SendCase {
    const char* name;
    std::vector<std::string> message; // ADDRESS ARG...
    // Lower-case hex with two digits a byte; its length also gives the size that the program must
    // print.
    const char* hex;                  // the datagram, OSC 1.0 as written by hand
    const char* tags;
};

class SendForm : public testing::TestWithParam<SendCase> {};

TEST_P(SendForm, ArrivesAsTheOscMessage) {
    const SendCase& c = GetParam();
    // Bound before the program starts, so the datagram waits in this socket until Receive is
    // called after the program has ended.
    Receiver receiver;
    std::vector<std::string> args = {"send", "--to", receiver.Target()};
    args.insert(args.end(), c.message.begin(), c.message.end());
    Result run = RunProgram(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram) << "nothing arrived; stderr:\n" << run.err;
    EXPECT_EQ(Hex(*datagram), c.hex);
    // Two hex digits make one byte: the 24 digits of the Float case are 12 bytes, so the program
    // must print "1: size 12, sent 12, tags ,f".
    const std::string size = std::to_string(std::string(c.hex).size() / 2);
    EXPECT_TRUE(Contains(run.out, "1: size " + size + ", sent " + size + ", tags " + c.tags))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "sent 1 message, " + size + " bytes, 0 failures")) << run.out;
}

// Each expected datagram is the padded address, the padded tags and then the arguments in
// big-endian order. "/a 1.5" is 2f610000, 2c660000 and 3fc00000. An empty string still takes four
// zero bytes, and a vector becomes three separate f tags, so Mixed has six tags for four words.
INSTANTIATE_TEST_SUITE_P(
    Program, SendForm,
    testing::Values(SendCase{"Float", {"/a", "1.5"}, "2f6100002c6600003fc00000", ",f"},
                    SendCase{"NegativeFloat", {"/a", "-2.5"}, "2f6100002c660000c0200000", ",f"},
                    SendCase{"Int", {"/a", "i:-7"}, "2f6100002c690000fffffff9", ",i"},
                    SendCase{"String", {"/a", "s:hi"}, "2f6100002c73000068690000", ",s"},
                    SendCase{"BareWord", {"/a", "hello"}, "2f6100002c73000068656c6c6f000000", ",s"},
                    SendCase{"EmptyString", {"/a", "s:"}, "2f6100002c73000000000000", ",s"},
                    SendCase{"Vector",
                             {"/v", "v:1,2,3"},
                             "2f7600002c666666000000003f8000004000000040400000",
                             ",fff"},
                    SendCase{"NoArguments", {"/ping"}, "2f70696e670000002c000000", ","},
                    // Words that begin with '-' but are numbers are arguments, not options.
                    SendCase{"NegativeWordsAndSpecialFloats",
                             {"/a", "-.5", "-1e3", "-inf", "nan"},
                             "2f6100002c66666666000000bf000000c47a0000ff8000007fc00000",
                             ",ffff"},
                    SendCase{"Mixed",
                             {"/m", "0.5", "i:3", "s:x", "v:0,0,-1"},
                             "2f6d00002c666973666666003f0000000000000378000000"
                             "0000000000000000bf800000",
                             ",fisfff"}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST(SendCommand, ToListenInAnotherProcess) {
    // The short options as well as the long ones.
    Child listen(LATTICE_PROGRAM, {"listen", "-p", "0", "-c", "3", "-t", "10"});
    // UDP does not wait for a receiver: a message sent before the socket is bound would be lost,
    // and listen would never reach its count of 3. The same text carries the port that was picked
    // for --port 0.
    auto bound = listen.WaitForErr("listening on", 10);
    ASSERT_TRUE(bound) << "listen did not start";
    const std::string to = "127.0.0.1:" + std::to_string(cli_test::ListeningPort(*bound));
    // --plugins is taken before or after the subcommand.
    Result send = RunProgram({"--plugins", LATTICE_PLUGIN_DIR, "send", "-t", to, "-c3", "-q",
                              "/multi", "1.5", "i:-7", "s:hi \"there\"", "v:1,2,3"});
    ASSERT_EQ(send.exitCode, 0) << send.err;
    // --quiet leaves the summary alone.
    ASSERT_EQ(Lines(send.out).size(), 1u) << send.out;
    // One message is 48 bytes: 8 for the address, 8 for the tags, 4 each for the float and the
    // int, 12 for the ten characters of the string with their padding, and 12 for the vector.
    // Three of them make 144.
    EXPECT_TRUE(Contains(send.out, "sent 3 messages, 144 bytes, 0 failures")) << send.out;
    Result heard = listen.Finish(10);
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    const std::string line = "/multi ,fisfff 1.5 -7 \"hi \\\"there\\\"\" 1 2 3";
    // The quotes inside the string come back escaped, and all three lines must be the same.
    EXPECT_EQ(Lines(heard.out), std::vector<std::string>(3, line));
}

// By default the modules' banners and notices stay out of the output; --verbose shows them.
TEST(SendCommand, QuietSinksUnlessVerbose) {
    Receiver receiver;
    Result quiet = RunProgram({"send", "--to", receiver.Target(), "/a", "1"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    // One message has no rate worth printing.
    EXPECT_EQ(quiet.out, "1: size 12, sent 12, tags ,f\nsent 1 message, 12 bytes, 0 failures\n");
    Result verbose = RunProgram({"-v", "send", "--to", receiver.Target(), "/a", "1"});
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_TRUE(Contains(verbose.err, "[notice] Plug-in Quipu\n")) << verbose.err;
    EXPECT_TRUE(Contains(verbose.err, "[diagnostic] Slinger: destructor call")) << verbose.err;
    // Verbose output belongs on standard error. Standard output must stay the same to the byte, so
    // that scripts reading it are not disturbed by -v.
    EXPECT_EQ(verbose.out, quiet.out);
    Result info = RunProgram({"info", LATTICE_PLUGIN_DIR "/Slinger" LATTICE_MODULE_SUFFIX});
    EXPECT_EQ(info.err, "");
    EXPECT_FALSE(Contains(info.out, "[notice]")) << info.out;
}

TEST(SendCommand, PacedRunTakesItsTimeAndCountsEveryMessage) {
    Receiver receiver;
    Result run = RunProgram({"send", "--plugins", LATTICE_PLUGIN_DIR, "--to", receiver.Target(),
                             "--count", "5", "--rate", "50", "/tick", "i:1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Takes five datagrams from the socket, so the count is checked by what arrived as well as by
    // the summary.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(receiver.Receive()) << "message " << i + 1;
    EXPECT_EQ(Lines(run.out).size(), 6u) << run.out; // five lines, then the summary
    EXPECT_TRUE(Contains(run.out, "5: size 16, sent 16, tags ,i")) << run.out;
    // Each message is 16 bytes: 8 for "/tick", 4 for the tag and 4 for the int. The comma at the
    // end of the expected text leads on to the time and rate, which the summary of a single
    // message leaves out.
    EXPECT_TRUE(Contains(run.out, "sent 5 messages, 80 bytes, 0 failures, ")) << run.out;
    EXPECT_TRUE(Contains(run.out, " messages/s\n")) << run.out;
}

TEST(SendCommand, CtrlCStopsAnEndlessRunWithTheSummary) {
    Receiver receiver;
    // A count of 0 means no end, so nothing but the interrupt can finish this run normally.
    Child send(LATTICE_PROGRAM, {"send", "--to", receiver.Target(), "--count", "0", "--rate", "100",
                                 "--quiet", "/forever"});
    // The first datagram proves that the loop is running; an interrupt sent right after the start
    // could hit the program while it is still loading.
    ASSERT_TRUE(receiver.Receive()) << "nothing arrived";
    ASSERT_TRUE(send.Interrupt()) << "Ctrl-C could not be sent to the child";
    Result run = send.Finish(10);
    // Finish kills a child that outstays its time, so this tells an end by Ctrl-C from an end by
    // force.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "0 failures")) << run.out;
    EXPECT_TRUE(Contains(run.out, "(interrupted)")) << run.out;
}

TEST(SendCommand, AMessageTheSenderCannotCarryIsAFailure) {
    Receiver receiver;
    // 1524 bytes encode, but a datagram from the sender carries at most 1518.
    Result run =
        RunProgram({"send", "--to", receiver.Target(), "/a", "s:" + std::string(1515, 'x')});
    // Exit code 1 is for a run that failed; a command line that is wrong gives 2, as the BadUsage
    // cases check.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The sender's own reason is on the failure line, the sinks' other lines are not shown.
    // The code and its text are the platform's (EMSGSIZE and strerror's text on Linux).
    char text[256];
    // Builds the reason with the program's own platform function, so the expected line follows the
    // error number and wording of the system the test runs on.
    const std::string reason =
        "(error " + std::to_string(winsock::WSAEMSGSIZE) + ", " +
        cli::platform::SocketErrorText(winsock::WSAEMSGSIZE, text, sizeof text) + ")";
    EXPECT_EQ(run.err, "1: size 1524, failed: Slinger: buffer longer than 1518 bytes, nothing "
                       "sent: 1524 " +
                           reason + "\n");
    EXPECT_EQ(run.out, "sent 0 messages, 0 bytes, 1 failure\n");
}

TEST(SendCommand, AMessageTheEncoderCannotHoldIsAFailure) {
    Receiver receiver;
    // 1600 characters and their NUL pad to 1604, which with address and tags makes 1612 bytes,
    // more than the encoder's 1536. The failure line therefore has no size, unlike the one for a
    // message that was encoded but not sent.
    Result run =
        RunProgram({"send", "--to", receiver.Target(), "/a", "s:" + std::string(1600, 'x')});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "1: failed: Quipu: OSC message does not fit in 1536 bytes, not delivered\n");
    EXPECT_EQ(run.out, "sent 0 messages, 0 bytes, 1 failure\n");
    // Nothing stale or empty goes out in its place.
    EXPECT_FALSE(receiver.Receive(200));
}

struct RawCase {
    const char* name;
    std::vector<std::string> payload;
    // The payload exactly as it goes out, with no address, tags or padding around it.
    const char* hex;
};

class SendRawMode : public testing::TestWithParam<RawCase> {};

TEST_P(SendRawMode, SendsThePayloadBytes) {
    const RawCase& c = GetParam();
    Receiver receiver;
    std::vector<std::string> args = {"send-raw", "--to", receiver.Target()};
    args.insert(args.end(), c.payload.begin(), c.payload.end());
    Result run = RunProgram(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto datagram = receiver.Receive();
    // An empty payload still has to arrive as a datagram of 0 bytes. Receive then returns an empty
    // vector, which counts as present here; having no value means that nothing came.
    ASSERT_TRUE(datagram) << run.err;
    EXPECT_EQ(Hex(*datagram), c.hex);
    const std::string size = std::to_string(std::string(c.hex).size() / 2);
    // The newline is part of the expected text, so a raw message's line must end after the size,
    // without tags.
    EXPECT_TRUE(Contains(run.out, "1: sent " + size + "\n")) << run.out;
}

// Raw numbers are little-endian floats, unlike those in OSC messages: 1 is 0000803f here and
// 3f800000 there. The matrix goes out as 16 floats, 64 bytes, in the order typed. The Hex case
// mixes a space and colons between bytes, and neither reaches the datagram.
INSTANTIATE_TEST_SUITE_P(
    Program, SendRawMode,
    testing::Values(
        RawCase{"Text", {"--text", "abc"}, "616263"}, RawCase{"EmptyText", {"--text", ""}, ""},
        RawCase{"Value", {"--value", "1"}, "0000803f"},
        RawCase{"Vector", {"--vector", "1,2,-3"}, "0000803f00000040000040c0"},
        RawCase{"Matrix",
                {"--matrix", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
                "0000803f0000004000004040000080400000a0400000c0400000e04000000041"
                "0000104100002041000030410000404100005041000060410000704100008041"},
        RawCase{"Hex", {"--hex", "2f70696e67000000 2c:00:00:00"}, "2f70696e670000002c000000"},
        RawCase{"EmptyHex", {"--hex", ""}, ""}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

TEST(SendRawCommand, CountRepeatsTheDatagram) {
    Receiver receiver;
    Result run =
        RunProgram({"send-raw", "--to", receiver.Target(), "--count", "3", "--value", "-0.5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (int i = 0; i < 3; ++i) {
        auto datagram = receiver.Receive();
        ASSERT_TRUE(datagram);
        EXPECT_EQ(Hex(*datagram), "000000bf");
    }
    EXPECT_TRUE(Contains(run.out, "sent 3 messages, 12 bytes, 0 failures")) << run.out;
}

TEST(ListenCommand, PrintsRawAndMalformedDatagramsAndKeepsGoing) {
    // Five datagrams end the run, and the malformed ones count towards that number. If one of them
    // stopped the program or went uncounted, the list of lines or the exit code would differ.
    Child listen(LATTICE_PROGRAM, {"listen", "--port", "0", "--count", "5", "--timeout", "10"});
    auto bound = listen.WaitForErr("listening on", 10);
    ASSERT_TRUE(bound);
    const std::uint16_t port = cli_test::ListeningPort(*bound);
    const std::string to = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(RunProgram({"send-raw", "--to", to, "--text", "abc"}).exitCode, 0);
    // A blob whose size points far past the datagram, then one with an array that never ends.
    cli_test::SendDatagram(port, {'/', 'a', 0, 0, ',', 'b', 0, 0, 0x7f, 0xff, 0xff, 0xfc});
    cli_test::SendDatagram(port, {'/', 'a', 0, 0, ',', '[', 'i', 0, 0, 0, 0, 1});
    // Bytes after the last argument: liblo refuses such a datagram, and so does listen.
    cli_test::SendDatagram(port, {'/', 'a', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 1, 0, 0, 0, 2});
    ASSERT_EQ(RunProgram({"send", "--to", to, "/after", "2"}).exitCode, 0);
    Result heard = listen.Finish(10);
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    // The whole output is compared in order. The sends run one after another, so the lines come in
    // the order of the calls above. The bare word 2 was sent as a float, hence ",f".
    EXPECT_EQ(Lines(heard.out),
              (std::vector<std::string>{
                  "raw 3 bytes 616263 (not OSC: size is not a multiple of 4)",
                  "raw 12 bytes 2f6100002c6200007ffffffc (not OSC: blob size runs past the end of "
                  "the datagram)",
                  "raw 12 bytes 2f6100002c5b690000000001 (not OSC: an array never ends)",
                  "raw 16 bytes 2f6100002c6900000000000100000002 (not OSC: trailing bytes after "
                  "the arguments)",
                  "/after ,f 2"}));
}

TEST(ListenCommand, TimeoutEndsTheWait) {
    // The 0.2 seconds are the program's own timeout. The 10 passed to RunProgram is the limit
    // after which the test kills it.
    Result idle = RunProgram({"listen", "--port", "0", "--timeout", "0.2"}, 10);
    EXPECT_EQ(idle.exitCode, 0) << idle.err;
    EXPECT_EQ(idle.out, "");
    Result short_of_count =
        RunProgram({"listen", "--port", "0", "--count", "2", "--timeout", "0.2"}, 10);
    // Without --count, running out of time is a normal end with exit code 0. With --count it means
    // that the messages asked for did not all come, so the same timeout is a failure.
    EXPECT_EQ(short_of_count.exitCode, 1);
    EXPECT_TRUE(Contains(short_of_count.err, "received 0 of 2")) << short_of_count.err;
}

TEST(ListenCommand, CtrlCEndsAnEndlessWait) {
    Child listen(LATTICE_PROGRAM, {"listen", "--port", "0"});
    // Interrupting before this line appears could end the child during its start, which would say
    // nothing about the wait itself.
    ASSERT_TRUE(listen.WaitForErr("listening on", 10));
    ASSERT_TRUE(listen.Interrupt()) << "Ctrl-C could not be sent to the child";
    Result run = listen.Finish(10);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(ListenCommand, ABusyPortIsAFailure) {
    Receiver taken;
    // The receiver above keeps the port occupied until the test ends. The timeout is there for the
    // case that the bind wrongly succeeds: the program then ends after a second and fails the exit
    // code check.
    Result run = RunProgram({"listen", "--port", std::to_string(taken.Port()), "--timeout", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "cannot listen on 127.0.0.1:" + std::to_string(taken.Port())))
        << run.err;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // A part of the message that must appear on standard error; the full wording is left to
    // BadUsageText.
    const char* says;
};

class BadUsage : public testing::TestWithParam<UsageCase> {};

// Bad usage must be found before any work is done: exit code 2, the reason on standard error, and
// nothing on standard output.
TEST_P(BadUsage, ExitsWithTwoAndSaysWhy) {
    Result run = RunProgram(GetParam().args);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, GetParam().says)) << run.err;
    EXPECT_EQ(run.out, "");
}

// Several cases sit just past a limit. 18446744073709551616 is one more than a 64-bit counter
// holds, the long text has 1518 characters where 1517 are allowed, and the long hex is 1519 bytes
// where 1518 are. 16777216 is 2 to the 24th, the point up to which a float holds every whole
// number. Port 0 is refused as a target although listen accepts it to have a port picked.
INSTANTIATE_TEST_SUITE_P(
    Program, BadUsage,
    testing::Values(
        UsageCase{"NoSubcommand", {}, "a subcommand is required"},
        UsageCase{"UnknownSubcommand", {"shout"}, "unknown subcommand \"shout\""},
        UsageCase{"NoAddress", {"send"}, "ADDRESS is required"},
        UsageCase{"AddressWithoutSlash", {"send", "ping"}, "must begin with /"},
        UsageCase{"IntNotWhole", {"send", "/a", "i:2.5"}, "i:N takes a whole number"},
        UsageCase{"IntTooLarge", {"send", "/a", "i:20000000"}, "16777216"},
        UsageCase{"ShortVector", {"send", "/a", "v:1,2"}, "three numbers"},
        UsageCase{"FloatOutOfRange", {"send", "/a", "1e40"}, "out of the float range"},
        UsageCase{"TargetNotIPv4", {"send", "--to", "localhost:9000", "/a"}, "dotted IPv4"},
        UsageCase{"PortZero", {"send", "--to", "127.0.0.1:0", "/a"}, "from 1 to 65535"},
        UsageCase{"NegativeCount",
                  {"send", "--count", "-1", "/a"},
                  "--count takes a whole number, 0 or more, not \"-1\""},
        UsageCase{"WordCount", {"send", "-c", "abc", "/a"}, "--count takes a whole number"},
        UsageCase{"CountBeyondTheCounter",
                  {"send", "--count", "18446744073709551616", "/a"},
                  "is more than the counter holds (at most 18446744073709551615)"},
        UsageCase{"NegativeRate", {"send", "--rate", "-5", "/a"}, "--rate takes a number"},
        UsageCase{"InfiniteRate",
                  {"send", "--rate", "inf", "/a"},
                  "--rate takes a number of messages per second, 0 or more"},
        UsageCase{"NanRate", {"send", "-r", "nan", "/a"}, "--rate takes a number"},
        UsageCase{"OptionWithoutValue", {"send", "/a", "--count"}, "--count needs a value (N)"},
        UsageCase{"NotANumberWithDash", {"send", "/a", "-x"}, "unknown option -x"},
        UsageCase{"UnknownOption", {"send", "--loud", "/a"}, "--loud"},
        UsageCase{"RawWithoutPayload", {"send-raw"}, "exactly one of"},
        UsageCase{"RawTwoPayloads", {"send-raw", "--text", "a", "--value", "1"}, "exactly one of"},
        UsageCase{"RawOddHex", {"send-raw", "--hex", "abc"}, "two digits"},
        UsageCase{"RawNotHex", {"send-raw", "--hex", "zz"}, "not a hex digit"},
        UsageCase{"RawShortMatrix", {"send-raw", "--matrix", "1,2,3"}, "expected 16 numbers"},
        UsageCase{"RawTextTooLong", {"send-raw", "--text", std::string(1518, 'x')}, "1517"},
        UsageCase{"RawHexTooLong", {"send-raw", "--hex", std::string(2 * 1519, 'a')}, "1518"},
        UsageCase{"RawValueNotANumber", {"send-raw", "--value", "one"}, "not a number"},
        UsageCase{"ListenPortTooLarge",
                  {"listen", "--port", "70000"},
                  "--port takes a port number from 0 to 65535"},
        UsageCase{"ListenNegativeTimeout",
                  {"listen", "--timeout", "-1"},
                  "--timeout takes a number of seconds, 0 or more"},
        UsageCase{"ListenNanTimeout", {"listen", "-t", "nan"}, "--timeout takes a number"},
        UsageCase{"ListenBadBind", {"listen", "--bind", "localhost"}, "dotted IPv4"},
        UsageCase{"ListenBadFormat", {"listen", "--format", "xml"}, "text or jsonl"},
        UsageCase{"InfoWithoutFile", {"info"}, "MODULE-FILE is required"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Option errors are one short line and a pointer to --help, nothing CLI11-sized.
TEST(BadUsageText, IsTwoShortLines) {
    // The complete text is compared, so both the wording and the second line that names the
    // subcommand are fixed here.
    Result run = RunProgram({"send", "--rate", "inf", "/a"});
    EXPECT_EQ(run.err, "lattice send: --rate takes a number of messages per second, 0 or more (0: "
                       "as fast as possible), not \"inf\"\n"
                       "Run lattice send --help for more information.\n");
}

TEST(HelpText, VersionAndListenBindInWords) {
    Result version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 matches at the start of the text alone, so this checks a prefix and
    // leaves the version number open.
    EXPECT_EQ(version.out.rfind("lattice ", 0), 0u) << version.out;
    Result help = RunProgram({"listen", "--help"});
    EXPECT_TRUE(Contains(help.out, "--bind ADDR")) << help.out;
    EXPECT_TRUE(Contains(help.out, "0.0.0.0")) << help.out;
}

TEST(HelpText, EverySubcommandHasHelpAndExitsZero) {
    // Some of these commands need a word, such as ADDRESS for send, yet --help alone must be
    // enough. A new subcommand has to be added to this list and to the one below by hand.
    for (const char* command : {"send", "send-raw", "listen", "catch", "info", "demo"}) {
        Result run = RunProgram({command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_TRUE(Contains(run.out, std::string("Usage: lattice ") + command)) << run.out;
    }
    Result top = RunProgram({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    for (const char* command : {"send", "send-raw", "listen", "catch", "info", "demo"})
        EXPECT_TRUE(Contains(top.out, command)) << top.out;
}

TEST(ModuleLoading, AFileThatIsNotAModuleIsAFailure) {
    const std::string text = testing::TempDir() + "not-a-module" LATTICE_MODULE_SUFFIX;
    // The temporary stream is closed at the end of the statement, so the child finds the finished
    // file.
    std::ofstream(text) << "just text\n";
    Result notElf = RunProgram({"info", text});
    EXPECT_EQ(notElf.exitCode, 1);
    EXPECT_TRUE(Contains(notElf.err, "lattice info: cannot load " + text)) << notElf.err;

    // A real shared library, so loading it works and the check for the two exported functions is
    // what must refuse it.
    Result library = RunProgram({"info", HOST_LIBRARY_PATH});
    EXPECT_EQ(library.exitCode, 1);
    EXPECT_TRUE(Contains(library.err, "is not a module: it does not export GetType and InitDLL"))
        << library.err;

    // No --to is given, as the run must fail while loading the modules. The error names the file
    // that was looked for, which helps when the folder is wrong.
    Result missing = RunProgram({"send", "--plugins", testing::TempDir() + "no-such-dir", "/a"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Contains(missing.err, "no-such-dir/Quipu" LATTICE_MODULE_SUFFIX)) << missing.err;

    // The demo says it once, not once per message.
    Result demo = RunProgram({"demo", "--plugins", testing::TempDir() + "no-such-dir"});
    EXPECT_EQ(demo.exitCode, 1);
    EXPECT_EQ(Lines(demo.err).size(), 1u) << demo.err;
    EXPECT_TRUE(Contains(demo.err, "lattice demo: cannot load")) << demo.err;
}

TEST(ModuleLoading, APluginsFolderWithTheWrongModulesIsAFailure) {
    // Quipu's file here is the Slinger module: the program must notice before linking slots.
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "swapped-plugins";
    // The temporary folder can outlive a test run, and copy_file throws when its target already
    // exists, so the folder is emptied first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The copied file is a working module that loads and exports what it should. The type name it
    // reports is what gives it away, so the file name must not be relied on.
    std::filesystem::copy_file(LATTICE_PLUGIN_DIR "/Slinger" LATTICE_MODULE_SUFFIX,
                               dir / ("Quipu" LATTICE_MODULE_SUFFIX));
    Result run = RunProgram({"send", "--plugins", dir.string(), "/a"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "is a module of type \"Slinger\", not Quipu")) << run.err;
}

TEST(InfoCommand, PrintsQuipusRecordAndSlots) {
    Result run = RunProgram({"info", LATTICE_PLUGIN_DIR "/Quipu" LATTICE_MODULE_SUFFIX});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Compares every line, including the spacing, so any change to the printed layout or to the
    // module's slots shows up here. Slot 2 is the special one: its position is -1 instead of its
    // index, and it ends with the note that it takes a child of any type.
    EXPECT_EQ(
        Lines(run.out),
        (std::vector<std::string>{
            "module      " LATTICE_PLUGIN_DIR "/Quipu" LATTICE_MODULE_SUFFIX,
            "typeName    \"Quipu\"", "typeId      {19686054-24D9-4BE2-A2B0-E4B24FD73461}",
            "baseTypeId  {BE69CCC4-CFC1-4362-AC81-767D199BBFC3} (Value)",
            "typeWords   -1 -1 1 -1 0", "slots       4",
            "  slot 0: position 0, type \"Buffer\" {E34823CE-646E-46FE-8B36-0B9483ABB6F5} "
            "(Buffer), option 0, description \"OUT OSC message (Buffer)\"",
            "  slot 1: position 1, type \"Text\" {6E6FB247-4627-4FBE-8973-48344F23881E} "
            "(Text), option 1, description \"IN OSC Address Pattern\"",
            "  slot 2: position -1, type \"WOZU?\" {11111111-1111-1111-1111-111111111111} "
            "(any type), option 1, description \"IN OSC argument (any type)\", takes a child of "
            "any type",
            "  slot 3: position 3, type \"Text\" {6E6FB247-4627-4FBE-8973-48344F23881E} "
            "(Text), option 1, description \"OUT OSC Type Tag (optional, Value)\""}));
}

TEST(InfoCommand, PrintsSlingersRecordAndSlots) {
    Result run = RunProgram({"info", LATTICE_PLUGIN_DIR "/Slinger" LATTICE_MODULE_SUFFIX});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The two type ids that most slots share, each with the name that info prints after it.
    const std::string text = "{6E6FB247-4627-4FBE-8973-48344F23881E} (Text)";
    const std::string value = "{BE69CCC4-CFC1-4362-AC81-767D199BBFC3} (Value)";
    // Here each slot's position equals its index, from 0 to 7. The descriptions are the module's
    // own text and are matched as they are, so the two spaces in slot 6's "IN  data (matrix)" must
    // stay.
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                  "module      " LATTICE_PLUGIN_DIR "/Slinger" LATTICE_MODULE_SUFFIX,
                  "typeName    \"Slinger\"", "typeId      {790686C7-9046-42B5-91E9-B6198E9A548A}",
                  "baseTypeId  " + value, "typeWords   -1 -1 1 -1 0", "slots       8",
                  "  slot 0: position 0, type \"Text\" " + text +
                      ", option 1, description \"IN remote IP address\"",
                  "  slot 1: position 1, type \"Value\" " + value +
                      ", option 1, description \"IN remote port\"",
                  "  slot 2: position 2, type \"Value\" " + value +
                      ", option 1, description \"IN interpretation encodeMode (value)\"",
                  "  slot 3: position 3, type \"Text\" " + text +
                      ", option 1, description \"IN data (text)\"",
                  "  slot 4: position 4, type \"Value\" " + value +
                      ", option 1, description \"IN data (value)\"",
                  "  slot 5: position 5, type \"Value Vector\" "
                  "{9D045960-EAC2-4C40-9BBF-10F32F7FA305} (Value Vector), option 1, "
                  "description \"IN data (vector)\"",
                  "  slot 6: position 6, type \"Matrix\" {2F605354-314D-4775-86E4-1F733550B227} "
                  "(Matrix), option 1, description \"IN  data (matrix)\"",
                  "  slot 7: position 7, type \"Buffer\" {E34823CE-646E-46FE-8B36-0B9483ABB6F5} "
                  "(Buffer), option 1, description \"IN buffer\""}));
}

TEST(DemoCommand, EveryMessageArrivesByteExact) {
    Result run = RunProgram({"demo"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The demo does its own comparison of sent and received bytes and prints the tally. The exit
    // code and this line together show that none of the six was lost or changed.
    EXPECT_TRUE(Contains(run.out, "demo: 6 of 6 messages arrived byte-exact")) << run.out;
    // One message with every kind of argument: a float, an int, a string, and a vector that is
    // received as three floats.
    EXPECT_TRUE(Contains(run.out, "received  /demo/mixed ,fisfff 440 -7 \"A4\" 0.5 0 -1"))
        << run.out;
}

} // namespace
