// The program `lattice`: drives the Quipu encoder and the Slinger sender through the host
// stand-in. This file holds the command line; each subcommand's work is in its own file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/ArgumentForms.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Platform.h"
#include "cli/Plugins.h"
#include "cli/SendGraph.h"

namespace {

using cli::kUsage;
using cli::ParsedLine;

const char kProgramSummary[] =
    "Encodes OSC messages with the Quipu module and sends them over UDP with the Slinger module, "
    "receives and prints datagrams, receives OSC with the Catcher module, and shows what a "
    "module declares.";

// These codes are a promise to scripts: UsageError returns the 2, and the subcommands' own footers
// repeat the list, so a change has to reach them all.
const char kProgramFooter[] =
    "\nRun lattice SUBCOMMAND --help for a subcommand's options.\n"
    "Exit status: 0 success, 1 a send, receive or load failed, 2 bad usage.\n";

// The raw string begins with the line break after its parenthesis, which sets the footer off from
// the text before it. The forms listed are those ParseOscArgument is to accept, so the two change
// together.
const char kSendFooter[] = R"(
ARG forms:
  1.5, -2, -.5, 1e3  a decimal number: a float (tag f); so are inf, -inf and nan
  i:N                an int32 (tag i), N a whole number within +-16777216
  s:TEXT             a string (tag s); s: alone is the empty string
  v:X,Y,Z            three floats (tags fff) from one Value Vector
  WORD               any other word is a string too
  Numbers may begin with '-'; put -- before other words that begin with '-'.

Each line shows the encoder's value (the message size in bytes) and the sender's (bytes sent);
a failed evaluation's line, on standard error, gives the module's reason. The last line sums up:
messages sent, bytes, failures, and the achieved rate when there were two messages or more.
Exit status: 0 all sent, 1 a send or a module load failed, 2 bad usage.
)";

// The limits 1517 and 1518 are written out here and again in SendRaw's messages, while the checks
// use kMaxRawText and kMaxRawBytes. Changing a constant means changing the texts as well.
const char kRawFooter[] = R"(
Exactly one payload, which picks the sender's encode mode:
  --text T                mode 0: the text's bytes, no NUL (at most 1517)
  --value F               mode 1: one float, 4 bytes, least significant byte first
  --vector X,Y,Z          mode 2: three floats, 12 bytes
  --matrix F1,...,F16     mode 3: sixteen floats, 64 bytes, row by row
  --hex HEX               mode 4: the bytes through a Buffer channel (at most 1518), pairs of
                          hex digits, blanks and ':' allowed between pairs
Exit status: 0 all sent, 1 a send or a module load failed, 2 bad usage.
)";

const char kListenFooter[] = R"(
Prints "listening on ADDRESS:PORT" on standard error once bound, and at the end how many
datagrams came and how many the kernel dropped for a full receive buffer. Ctrl-C stops.
Text lines: ADDRESS ,TAGS ARG... for each OSC message (those inside a bundle begin with
"[bundle TIME]"), blobs as [N byte blob HEX], anything else as raw N bytes HEX (not OSC: why).
Exit status: 0 done, 1 the address cannot be bound or the timeout came before --count
datagrams, 2 bad usage.
)";

const char kCatchFooter[] = R"(
Binds ADDRESS:PORT with a Catcher module and evaluates it HZ times a second, as a host's frames
would. Prints "catching on ADDRESS:PORT ..." on standard error once bound, then a line each time
the Catcher's value or its last matching message changes:
  /synth/freq ,f 440 → 440
the message as listen prints it, and the value it gave (the argument at --index as a float; an
argument that is no number keeps the value). With --format jsonl, listen's JSON object with
"value" first. PATTERN is an OSC address pattern (? * [abc] [!a-z] {foo,bar}); without one,
every address matches. Ctrl-C stops.
Exit status: 0 done, 1 the address cannot be bound or the timeout came before --count changes,
2 bad usage.
)";

// One table feeds both the parser and the help texts. It is built on the first call and lives
// until the program ends, so the reference returned here and the command pointer in a ParsedLine
// stay valid throughout. Option names are looked up again as plain strings in the functions below,
// so a renamed option must change in both places. A new subcommand needs an entry here and a
// branch in main.
const std::vector<cli::CommandSpec>& Commands() {
    static const std::vector<cli::CommandSpec> commands = {
        {"send",
         "Encode one OSC message with Quipu and send it with Slinger (encode mode 4), --count "
         "times",
         "ADDRESS [ARG...]",
         {{"--to", 't', "ADDR[:PORT]",
           "Target; ADDR is a dotted IPv4 address, PORT 1 to 65535 (default 127.0.0.1:5000)"},
          {"--count", 'c', "N", "Messages to send; 0 sends until Ctrl-C (default 1)"},
          {"--rate", 'r', "HZ", "Messages per second; 0 sends as fast as possible (default 0)"},
          {"--quiet", 'q', nullptr, "Print only failures and the summary line"}},
         1,
         std::numeric_limits<std::size_t>::max(),
         "ADDRESS is required: an OSC address pattern beginning with /",
         kSendFooter},
        {"send-raw",
         "Send datagrams with Slinger alone, in the encode mode the payload picks",
         "",
         {{"--to", 't', "ADDR[:PORT]",
           "Target; ADDR is a dotted IPv4 address, PORT 1 to 65535 (default 127.0.0.1:5000)"},
          {"--count", 'c', "N", "Datagrams to send; 0 sends until Ctrl-C (default 1)"},
          {"--text", 0, "T", "Text payload (mode 0)"},
          {"--value", 0, "F", "Float payload (mode 1)"},
          {"--vector", 0, "X,Y,Z", "Three floats (mode 2)"},
          {"--matrix", 0, "F1,...,F16", "Sixteen floats (mode 3)"},
          {"--hex", 0, "HEX", "Bytes in hex (mode 4, through a Buffer channel)"}},
         0,
         0,
         "",
         kRawFooter},
        {"listen",
         "Receive UDP datagrams and print what they hold: OSC messages and bundles, anything "
         "else raw",
         "",
         {{"--bind", 0, "ADDR",
           "Local IPv4 address to listen on (default 127.0.0.1, this machine only; 0.0.0.0 "
           "takes datagrams from every network)"},
          {"--port", 'p', "PORT", "Port to listen on; 0 picks a free one (default 5000)"},
          {"--count", 'c', "N", "Stop after this many datagrams; 0 never stops (default 0)"},
          {"--timeout", 't', "SECONDS",
           "Stop after this long without a datagram; 0 waits for ever (default 0)"},
          {"--format", 0, "FORMAT",
           "text (default) or jsonl: one JSON object per line, with typed arguments, the "
           "sender and the receive time"},
          {"--timestamps", 0, nullptr, "Begin each text line with the receive time and sender"},
          {"--full", 0, nullptr, "Show every byte of a blob, not only its first 8"}},
         0,
         0,
         "",
         kListenFooter},
        {"catch",
         "Receive OSC with the Catcher module at a frame rate and print each change of its value "
         "or its last match",
         "",
         {{"--bind", 0, "ADDR",
           "Local IPv4 address to bind (default 127.0.0.1, this machine only; 0.0.0.0 takes "
           "datagrams from every network)"},
          {"--port", 'p', "PORT", "Port to bind, 1 to 65535 (default 5000)"},
          {"--pattern", 0, "PATTERN", "OSC address pattern to match (default: every address)"},
          {"--index", 0, "N", "The argument that gives the value, from 0 (default 0)"},
          {"--rate", 'r', "HZ", "Evaluations per second, more than 0 (default 60)"},
          {"--count", 'c', "N", "Stop after this many changes; 0 never stops (default 0)"},
          {"--timeout", 't', "SECONDS",
           "Stop after this long without a change; 0 waits for ever (default 0)"},
          {"--format", 0, "FORMAT", "text (default) or jsonl, as listen prints"}},
         0,
         0,
         "",
         kCatchFooter},
        {"info",
         "Load one module file and print its type record and the slots a new channel declares",
         "MODULE-FILE",
         {},
         1,
         1,
         "MODULE-FILE is required, e.g. build/plugins/Quipu.so",
         "\nExit status: 0 done, 1 the file is not a loadable module, 2 bad usage.\n"},
        {"demo",
         "Send a handful of messages through the real modules to a receiver in this process, "
         "and compare what was sent with what arrived",
         "",
         {},
         0,
         0,
         "",
         "\nExit status: 0 every message arrived byte-exact, 1 otherwise.\n"},
    };
    return commands;
}

// A usage error: what is wrong, where to look, and the exit code for bad usage.
int UsageError(const char* command, const std::string& message) {
    // command is null when the line failed before a subcommand was known; the message then points
    // to the program's help rather than a subcommand's. Returning the code lets callers report and
    // leave in one statement.
    if (command != nullptr)
        std::fprintf(stderr, "lattice %s: %s\nRun lattice %s --help for more information.\n",
                     command, message.c_str(), command);
    else
        std::fprintf(stderr, "lattice: %s\nRun lattice --help for more information.\n",
                     message.c_str());
    return kUsage;
}

// Reads the options `send` and `send-raw` share. False after reporting a usage error.
bool ReadLoop(const ParsedLine& line, cli::Target& target, cli::LoopOptions& loop,
              std::string& error) {
    // An option that was not given yields null, and the default already in the caller's structure
    // stays. The same holds for the other options read this way.
    if (const std::string* to = line.Value("--to")) {
        std::optional<cli::Target> parsed = cli::ParseTarget(*to, error);
        if (!parsed) {
            // ParseTarget is not told which option it reads, so the name is put in front here.
            // ParseCount and ParseNonNegative get the name as an argument, and their messages are
            // passed on as they are.
            error = "--to " + error;
            return false;
        }
        target = *parsed;
    }
    if (const std::string* count = line.Value("--count")) {
        std::optional<std::uint64_t> parsed = cli::ParseCount("--count", *count, error);
        if (!parsed)
            return false;
        loop.count = *parsed;
    }
    // The entry for send-raw declares neither --rate nor --quiet, so for that subcommand the loop
    // keeps its defaults here: as fast as possible, with a line per datagram.
    if (const std::string* rate = line.Value("--rate")) {
        std::optional<double> parsed = cli::ParseNonNegative(
            "--rate", "a number of messages per second, 0 or more (0: as fast as possible)", *rate,
            error);
        if (!parsed)
            return false;
        loop.rate = *parsed;
    }
    loop.quiet = line.Has("--quiet");
    return true;
}

// Reads the whole command line into SendOptions before RunSend is called, so a mistake in the last
// argument is reported before any message has gone out.
int Send(const ParsedLine& line, const std::string& pluginDir) {
    cli::SendOptions options;
    options.pluginDir = pluginDir;
    std::string error;
    if (!ReadLoop(line, options.target, options.loop, error))
        return UsageError("send", error);
    // front() relies on the table's minimum of one positional for this subcommand; with a minimum
    // of 0 it would be undefined on an empty list.
    options.address = line.positionals.front();
    if (options.address.empty() || options.address[0] != '/')
        return UsageError("send", "the OSC address \"" + options.address + "\" must begin with /");
    // Starts at 1 because positional 0 is the address. The order is kept: /synth/freq 440 s:hi
    // gives the float 440 first, then the string hi. An address alone leaves the list empty.
    for (std::size_t i = 1; i < line.positionals.size(); ++i) {
        std::optional<cli::OscArgument> argument =
            cli::ParseOscArgument(line.positionals[i], error);
        if (!argument)
            return UsageError("send", error);
        options.arguments.push_back(*argument);
    }
    return cli::RunSend(options);
}

int SendRaw(const ParsedLine& line, const std::string& pluginDir) {
    cli::SendRawOptions options;
    options.pluginDir = pluginDir;
    std::string error;
    if (!ReadLoop(line, options.target, options.loop, error))
        return UsageError("send-raw", error);
    // Counts the payload options, so that none and several are both refused. The chain below
    // depends on it: with two given it would silently take the first, and with none its last
    // branch would dereference a null --hex.
    int given = 0;
    for (const char* name : {"--text", "--value", "--vector", "--matrix", "--hex"})
        given += line.Has(name) ? 1 : 0;
    if (given != 1)
        return UsageError("send-raw",
                          "give exactly one of --text, --value, --vector, --matrix, --hex");
    cli::RawPayload& payload = options.payload;
    if (const std::string* text = line.Value("--text")) {
        // size() counts bytes, so a character that takes two bytes in UTF-8 uses two of the 1517.
        // An empty text passes.
        if (text->size() > cli::kMaxRawText)
            return UsageError("send-raw", "--text takes at most 1517 characters");
        payload.mode = 0;
        payload.text = *text;
    } else if (const std::string* value = line.Value("--value")) {
        std::optional<float> number = cli::ParseFloat(*value, error);
        if (!number)
            return UsageError("send-raw", "--value " + error);
        payload.mode = 1;
        payload.value = *number;
    } else if (const std::string* vector = line.Value("--vector")) {
        auto numbers = cli::ParseFloatList(*vector, 3, error);
        if (!numbers)
            return UsageError("send-raw", "--vector " + error);
        payload.mode = 2;
        // copy does not check the destination's room, so this relies on ParseFloatList giving no
        // more than the 3 numbers asked for.
        std::copy(numbers->begin(), numbers->end(), payload.vector);
    } else if (const std::string* matrix = line.Value("--matrix")) {
        auto numbers = cli::ParseFloatList(*matrix, 16, error);
        if (!numbers)
            return UsageError("send-raw", "--matrix " + error);
        payload.mode = 3;
        // The numbers keep their order, row by row: the fifth, which begins the second row, lands
        // in matrix[4]. As with the vector, the 16 asked for must match the array's size.
        std::copy(numbers->begin(), numbers->end(), payload.matrix);
    } else {
        // The value needs no null test, since exactly one option was given and it was none of the
        // four above.
        auto bytes = cli::ParseHex(*line.Value("--hex"), error);
        if (!bytes)
            return UsageError("send-raw", "--hex " + error);
        // Tested on the decoded bytes, not on the hex text: 1518 bytes pass although they take
        // 3036 digits.
        if (bytes->size() > cli::kMaxRawBytes)
            return UsageError("send-raw", "--hex takes at most 1518 bytes");
        payload.mode = 4;
        payload.bytes = *bytes;
    }
    return cli::RunSendRaw(options);
}

// Reads --bind and --port, which `listen` and `catch` share. False with the reason in `error`.
bool ReadBinding(const ParsedLine& line, std::string& bind, std::uint16_t& port,
                 std::string& error) {
    // bind and port come in holding the caller's defaults and change only when their option was
    // given and parsed.
    if (const std::string* given = line.Value("--bind")) {
        std::optional<std::string> address = cli::ParseIPv4(*given, error);
        if (!address) {
            error = "--bind " + error;
            return false;
        }
        bind = *address;
    }
    if (const std::string* given = line.Value("--port")) {
        // Port 0 is left to the callers: listen uses it to get a free port, catch turns it down.
        std::optional<std::uint16_t> parsed = cli::ParsePort("--port", *given, error);
        if (!parsed)
            return false;
        port = *parsed;
    }
    return true;
}

// Reads --count, --timeout and --format, which `listen` and `catch` share (into the fields of
// the same names). False with the reason in `error`.
template <class Options>
bool ReadReceiveEnd(const ParsedLine& line, Options& options, std::string& error) {
    // The options types of listen and catch are separate, hence the template. A type used here
    // needs the fields count, timeout and format, and a nested Format with a JsonLines value.
    if (const std::string* count = line.Value("--count")) {
        std::optional<std::uint64_t> parsed = cli::ParseCount("--count", *count, error);
        if (!parsed)
            return false;
        options.count = *parsed;
    }
    if (const std::string* timeout = line.Value("--timeout")) {
        std::optional<double> parsed = cli::ParseNonNegative(
            "--timeout", "a number of seconds, 0 or more (0 waits for ever)", *timeout, error);
        if (!parsed)
            return false;
        options.timeout = *parsed;
    }
    if (const std::string* format = line.Value("--format")) {
        // The word text assigns nothing and leaves the format the structure began with. The
        // comparison is exact, so JSONL in capitals is refused.
        if (*format == "jsonl") {
            options.format = Options::Format::JsonLines;
        } else if (*format != "text") {
            error = "--format takes text or jsonl, not \"" + *format + "\"";
            return false;
        }
    }
    return true;
}

// Takes no plugin directory, unlike the other receiving subcommand, because it hands none on to
// RunListen.
int Listen(const ParsedLine& line) {
    cli::ListenOptions options;
    std::string error;
    // The second reader runs only if the first succeeded, so error holds the reason of the first
    // failure.
    if (!ReadBinding(line, options.bind, options.port, error) ||
        !ReadReceiveEnd(line, options, error))
        return UsageError("listen", error);
    options.text.timestamps = line.Has("--timestamps");
    options.text.fullBlobs = line.Has("--full");
    return cli::RunListen(options, stdout, stderr);
}

int Catch(const ParsedLine& line, const std::string& pluginDir) {
    cli::CatchOptions options;
    options.pluginDir = pluginDir;
    // The binding, pattern and index belong to the nested settings, while rate, count, timeout and
    // format sit in options itself; that is why ReadBinding gets fields of settings and
    // ReadReceiveEnd gets options.
    cli::CatchSettings& settings = options.settings;
    std::string error;
    if (!ReadBinding(line, settings.bind, settings.port, error))
        return UsageError("catch", error);
    // A Catcher cannot tell which port the system would pick for 0.
    if (settings.port == 0)
        return UsageError("catch", "--port takes a port from 1 to 65535");
    // The pattern is passed on as typed, with no check at this point; without the option the
    // default in settings stays.
    if (const std::string* pattern = line.Value("--pattern"))
        settings.pattern = *pattern;
    if (const std::string* index = line.Value("--index")) {
        std::optional<std::uint64_t> parsed = cli::ParseCount("--index", *index, error);
        // The 64-bit count is compared before it is narrowed: 2147483647 passes, 2147483648 is
        // refused instead of changing its value in the cast. The test for a failed parse comes
        // first because an empty optional must not be dereferenced. Both cases give the same
        // message, in place of the parser's.
        if (!parsed ||
            *parsed > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return UsageError("catch", "--index takes a whole number from 0");
        settings.index = static_cast<std::int32_t>(*parsed);
    }
    if (const std::string* rate = line.Value("--rate")) {
        std::optional<double> parsed = cli::ParseNonNegative(
            "--rate", "a number of evaluations per second, more than 0", *rate, error);
        if (!parsed)
            return UsageError("catch", error);
        // ParseNonNegative lets 0 through, as the other options need, but here 0 would leave no
        // interval between evaluations. The upper limit itself is allowed and means one evaluation
        // every 10 microseconds.
        if (*parsed <= 0.0 || *parsed > 100000.0)
            return UsageError("catch", "--rate takes more than 0 and at most 100000 per second");
        options.rate = *parsed;
    }
    if (!ReadReceiveEnd(line, options, error))
        return UsageError("catch", error);
    return cli::RunCatch(options, stdout, stderr);
}

} // namespace

// Settles errors, help and version first, since they need no module, and then hands the parsed
// line to one subcommand, whose return value becomes the exit status.
int main(int argc, char** argv) {
    // Comes before anything is printed, so that help, usage errors and results all go out through
    // streams set up the same way.
    cli::platform::UseBinaryStandardStreams();
    const std::vector<cli::CommandSpec>& commands = Commands();
    const ParsedLine line = cli::ParseCommandLine(commands, argc, argv);
    // Null when no subcommand was recognised, which UsageError allows for. Past the switch it has
    // to be set, because building a std::string from a null pointer is undefined.
    const char* name = line.command != nullptr ? line.command->name : nullptr;
    switch (line.outcome) {
    case ParsedLine::Outcome::Error:
        return UsageError(name, line.error);
    case ParsedLine::Outcome::Help: {
        const std::string help = line.command != nullptr
                                     ? cli::CommandHelp(*line.command)
                                     : cli::ProgramHelp(commands, kProgramSummary, kProgramFooter);
        // Written with fputs, so a percent sign in a help text is not taken for a format.
        std::fputs(help.c_str(), stdout);
        return cli::kSuccess;
    }
    case ParsedLine::Outcome::Version:
        // LATTICE_VERSION has to expand to a string, since %s takes it as one.
        std::printf("lattice %s\n", LATTICE_VERSION);
        return cli::kSuccess;
    case ParsedLine::Outcome::Run:
        break;
    }
    // Set before any subcommand runs, so that what the modules say while they load is already
    // echoed. The echo goes to standard error and leaves standard output to the results.
    cli::ShowSinks(line.Has("--verbose"));
    const std::string* given = line.Value("--plugins");
    // The default directory is asked for only when --plugins is absent.
    const std::string pluginDir = given != nullptr ? *given : cli::DefaultPluginDir();
    // Held as a std::string so that the comparisons below look at the characters and not at the
    // pointers.
    const std::string command = name;
    if (command == "send")
        return Send(line, pluginDir);
    if (command == "send-raw")
        return SendRaw(line, pluginDir);
    if (command == "listen")
        return Listen(line);
    if (command == "catch")
        return Catch(line, pluginDir);
    // The module file comes straight from the command line, so the plugin directory plays no part;
    // front() relies on the table's minimum of one positional.
    if (command == "info")
        return cli::RunInfo(line.positionals.front(), stdout, stderr);
    // What remains is demo. A subcommand added to the table without a branch above would end up
    // here and run the demo.
    return cli::RunDemo(pluginDir, stdout, stderr);
}
