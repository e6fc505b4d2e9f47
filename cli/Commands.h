#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ArgumentForms.h"
#include "cli/CatchGraph.h"
#include "cli/SendGraph.h"
#include "cli/SendLoop.h"
#include "writers/Text.h"

// The program's subcommands, once their arguments are parsed and checked. Each returns the exit
// code: kSuccess, kFailure (a send, a receive or a load failed).
namespace cli {

enum ExitCode { kSuccess = 0, kFailure = 1, kUsage = 2 };

struct SendOptions {
    std::string pluginDir;
    Target target;
    LoopOptions loop;
    std::string address;
    std::vector<OscArgument> arguments;
};
int RunSend(const SendOptions& options);

struct SendRawOptions {
    std::string pluginDir;
    Target target;
    LoopOptions loop;
    RawPayload payload;
};
int RunSendRaw(const SendRawOptions& options);

struct ListenOptions {
    enum class Format { Text, JsonLines };
    std::string bind = "127.0.0.1"; // dotted IPv4
    std::uint16_t port = 5000;      // 0 picks a free one
    std::uint64_t count = 0;        // stop after this many datagrams; 0: no limit
    double timeout = 0.0;           // stop after this many seconds without one; 0: no limit
    Format format = Format::Text;
    writers::TextOptions text;
};
// Prints "listening on ADDRESS:P ..." to `err` once bound, then the lines of each datagram to
// `out`, and at the end how many came and how many the kernel dropped. A timeout before `count`
// datagrams came is a failure; without a count it is a normal end.
int RunListen(const ListenOptions& options, std::FILE* out, std::FILE* err);

struct CatchOptions {
    enum class Format { Text, JsonLines };
    std::string pluginDir;
    CatchSettings settings;
    double rate = 60.0;      // evaluations per second, more than 0
    std::uint64_t count = 0; // stop after this many changes; 0: no limit
    double timeout = 0.0;    // stop after this many seconds without a change; 0: no limit
    Format format = Format::Text;
};
// Evaluates a Catcher at the rate and prints a line to `out` each time its value or its last
// match changes: the message as `listen` shows it and " → VALUE" (in JSON Lines, listen's object
// with "value" first). Says on `err` where it listens, and at the end how many changes came. A
// bind that fails, or a timeout before `count` changes, is a failure.
int RunCatch(const CatchOptions& options, std::FILE* out, std::FILE* err);

int RunInfo(const std::string& moduleFile, std::FILE* out, std::FILE* err);

int RunDemo(const std::string& pluginDir, std::FILE* out, std::FILE* err);

// Whether the modules' messages to the host's sinks are shown (on standard error); by default
// they are not.
void ShowSinks(bool shown);

} // namespace cli
