// The program `lattice`: drives the Quipu encoder and the Slinger sender through the host
// stand-in. This file holds the command line; each subcommand's work is in its own file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/ArgumentForms.h"
#include "cli/Commands.h"
#include "cli/Plugins.h"
#include "cli/SendGraph.h"

namespace {

using cli::kUsage;

const char kArgumentForms[] = R"(
ARG forms:
  1.5, -2, 1e3   a plain decimal number: a float (tag f)
  i:N            an int32 (tag i), N a whole number within +-16777216
  s:TEXT         a string (tag s); s: alone is the empty string
  v:X,Y,Z        three floats (tags fff) from one Value Vector
  WORD           any other word is a string too
  Put -- before arguments that begin with '-' and are not numbers.

Each line shows the encoder's value (the message size in bytes, or -1 when no message could be
begun) and the sender's (bytes sent, or minus the system's error code, errno). The last line
sums up: messages sent, bytes, failures, achieved rate.
Exit status: 0 all sent, 1 a send or a module load failed, 2 bad usage.)";

const char kRawForms[] = R"(
Exactly one payload, which picks the sender's encode mode:
  --text T                mode 0: the text's bytes, no NUL (at most 1517)
  --value F               mode 1: one float, 4 bytes, least significant byte first
  --vector X,Y,Z          mode 2: three floats, 12 bytes
  --matrix F1,...,F16     mode 3: sixteen floats, 64 bytes, row by row
  --hex HEX               mode 4: the bytes through a Buffer channel (at most 1518), pairs of
                          hex digits, blanks and ':' allowed between pairs
Exit status: 0 all sent, 1 a send or a module load failed, 2 bad usage.)";

// A usage error found after CLI11 has parsed: the same form and exit code as CLI11's own.
int UsageError(const CLI::App& command, const std::string& message) {
    std::fprintf(stderr, "lattice %s: %s\nRun with --help for more information.\n",
                 command.get_name().c_str(), message.c_str());
    return kUsage;
}

struct LoopArguments {
    std::string to = "127.0.0.1:5000";
    std::uint64_t count = 1;
    double rate = 0.0;
    bool quiet = false;
};

void AddTarget(CLI::App& command, LoopArguments& loop) {
    command
        .add_option("--to", loop.to,
                    "Target as ADDR:PORT or ADDR (port 5000); ADDR is a dotted IPv4 address")
        ->capture_default_str();
    command.add_option("--count", loop.count, "Messages to send; 0 sends until Ctrl-C")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Encodes OSC messages with the Quipu module and sends them over UDP with the "
                 "Slinger module, receives and prints datagrams, and shows what a module "
                 "declares.",
                 "lattice"};
    app.require_subcommand(1);
    // OSC addresses begin with '/': never take them for Windows-style options, which CLI11 reads
    // by default on Windows. Subcommands inherit this.
    app.allow_windows_style_options(false);
    app.fallthrough();
    app.footer("Exit status: 0 success, 1 a send, receive or load failed, 2 bad usage.");
    std::string pluginDir;
    app.add_option("--plugins", pluginDir,
                   "Folder holding Quipu.so and Slinger.so (default: plugins/ beside this "
                   "program)");

    LoopArguments sendLoop;
    std::string address;
    std::vector<std::string> words;
    CLI::App* send = app.add_subcommand(
        "send", "Encode one OSC message with Quipu and send it with Slinger (encode mode 4), "
                "--count times");
    AddTarget(*send, sendLoop);
    send->add_option("--rate", sendLoop.rate, "Messages per second; 0 sends as fast as possible")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    send->add_flag("--quiet", sendLoop.quiet, "Print only failures and the summary line");
    send->add_option("ADDRESS", address, "OSC address pattern, beginning with /")->required();
    send->add_option("ARG", words, "OSC arguments, in the forms below");
    send->footer(kArgumentForms);

    LoopArguments rawLoop;
    std::optional<std::string> text, value, vector, matrix, hex;
    CLI::App* sendRaw = app.add_subcommand(
        "send-raw", "Send datagrams with Slinger alone, in the encode mode the payload picks");
    AddTarget(*sendRaw, rawLoop);
    sendRaw->add_option("--text", text, "Text payload (mode 0)");
    sendRaw->add_option("--value", value, "Float payload (mode 1)");
    sendRaw->add_option("--vector", vector, "Three floats X,Y,Z (mode 2)");
    sendRaw->add_option("--matrix", matrix, "Sixteen floats F1,...,F16 (mode 3)");
    sendRaw->add_option("--hex", hex, "Bytes in hex (mode 4, through a Buffer channel)");
    sendRaw->footer(kRawForms);

    cli::ListenOptions listenOptions;
    CLI::App* listen = app.add_subcommand(
        "listen", "Receive UDP datagrams on 127.0.0.1 and print one line each: OSC messages as "
                  "ADDRESS ,TAGS ARG..., anything else as raw N bytes HEX (reason)");
    listen->add_option("--port", listenOptions.port, "Port on 127.0.0.1; 0 picks a free one")
        ->capture_default_str();
    listen
        ->add_option("--count", listenOptions.count,
                     "Stop after this many datagrams; 0 never stops")
        ->check(CLI::NonNegativeNumber);
    listen
        ->add_option("--timeout", listenOptions.timeout,
                     "Stop after this many seconds without a datagram; 0 waits for ever")
        ->check(CLI::NonNegativeNumber);
    listen->footer("\nPrints \"listening on 127.0.0.1:P\" on stderr once bound. Ctrl-C stops.\n"
                   "Exit status: 0 done, 1 the port cannot be bound or the timeout came before "
                   "--count datagrams, 2 bad usage.");

    std::string moduleFile;
    CLI::App* info = app.add_subcommand(
        "info", "Load one module file and print its type record and the slots a new channel "
                "declares");
    info->add_option("MODULE-FILE", moduleFile, "The module file, e.g. build/plugins/Quipu.so")
        ->required();
    info->footer("\nExit status: 0 done, 1 the file is not a loadable module, 2 bad usage.");

    CLI::App* demo = app.add_subcommand(
        "demo", "Send a handful of messages through the real modules to a receiver in this "
                "process, and compare what was sent with what arrived");
    demo->footer("\nExit status: 0 every message arrived byte-exact, 1 otherwise.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports a mistyped subcommand only as a missing one.
        if (app.get_subcommands().empty() && !app.remaining().empty()) {
            std::fprintf(stderr,
                         "lattice: unknown subcommand \"%s\" (send, send-raw, listen, info, "
                         "demo)\nRun with --help for more information.\n",
                         app.remaining().front().c_str());
            return kUsage;
        }
        // Help is a success; every other parse error is bad usage.
        return app.exit(error) == 0 ? cli::kSuccess : kUsage;
    }
    if (pluginDir.empty())
        pluginDir = cli::DefaultPluginDir();

    std::string error;
    if (send->parsed()) {
        cli::SendOptions options;
        options.pluginDir = pluginDir;
        std::optional<cli::Target> target = cli::ParseTarget(sendLoop.to, error);
        if (!target)
            return UsageError(*send, "--to " + error);
        options.target = *target;
        options.loop = {sendLoop.count, sendLoop.rate, sendLoop.quiet};
        if (address.empty() || address[0] != '/')
            return UsageError(*send, "the OSC address \"" + address + "\" must begin with /");
        options.address = address;
        for (const std::string& word : words) {
            std::optional<cli::OscArgument> argument = cli::ParseOscArgument(word, error);
            if (!argument)
                return UsageError(*send, error);
            options.arguments.push_back(*argument);
        }
        return cli::RunSend(options);
    }
    if (sendRaw->parsed()) {
        cli::SendRawOptions options;
        options.pluginDir = pluginDir;
        std::optional<cli::Target> target = cli::ParseTarget(rawLoop.to, error);
        if (!target)
            return UsageError(*sendRaw, "--to " + error);
        options.target = *target;
        options.loop = {rawLoop.count, 0.0, false};
        int given =
            (text ? 1 : 0) + (value ? 1 : 0) + (vector ? 1 : 0) + (matrix ? 1 : 0) + (hex ? 1 : 0);
        if (given != 1)
            return UsageError(*sendRaw,
                              "give exactly one of --text, --value, --vector, --matrix, --hex");
        cli::RawPayload& payload = options.payload;
        if (text) {
            if (text->size() > cli::kMaxRawText)
                return UsageError(*sendRaw, "--text takes at most 1517 characters");
            payload.mode = 0;
            payload.text = *text;
        } else if (value) {
            std::optional<float> number = cli::ParseFloat(*value, error);
            if (!number)
                return UsageError(*sendRaw, "--value " + error);
            payload.mode = 1;
            payload.value = *number;
        } else if (vector) {
            auto numbers = cli::ParseFloatList(*vector, 3, error);
            if (!numbers)
                return UsageError(*sendRaw, "--vector " + error);
            payload.mode = 2;
            std::copy(numbers->begin(), numbers->end(), payload.vector);
        } else if (matrix) {
            auto numbers = cli::ParseFloatList(*matrix, 16, error);
            if (!numbers)
                return UsageError(*sendRaw, "--matrix " + error);
            payload.mode = 3;
            std::copy(numbers->begin(), numbers->end(), payload.matrix);
        } else {
            auto bytes = cli::ParseHex(*hex, error);
            if (!bytes)
                return UsageError(*sendRaw, "--hex " + error);
            if (bytes->size() > cli::kMaxRawBytes)
                return UsageError(*sendRaw, "--hex takes at most 1518 bytes");
            payload.mode = 4;
            payload.bytes = *bytes;
        }
        return cli::RunSendRaw(options);
    }
    if (listen->parsed())
        return cli::RunListen(listenOptions, stdout, stderr);
    if (info->parsed())
        return cli::RunInfo(moduleFile, stdout, stderr);
    if (demo->parsed())
        return cli::RunDemo(pluginDir, stdout, stderr);
    return kUsage;
}
