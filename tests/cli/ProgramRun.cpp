/*
 * The parts of the test helpers that need no platform calls. Waiting on a child is done by polling
 * its collected output until a text appears or a deadline passes. ReceivingRun builds on that: it
 * starts a receiving command, waits for the line that says its socket is bound, and takes the port
 * from it.
 */
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace cli_test {

std::optional<std::string> Child::WaitFor(bool error, const std::string& text,
                                          double timeoutSeconds) {
    // A steady clock, so a change of the system time cannot stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<long long>(timeoutSeconds * 1e6));
    while (true) {
        std::string so_far = Output(error);
        // Looked at before the deadline, so even a timeout of 0 checks the output once.
        if (so_far.find(text) != std::string::npos)
            return so_far;
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> Child::WaitForErr(const std::string& text, double timeoutSeconds) {
    return WaitFor(true, text, timeoutSeconds);
}

std::optional<std::string> Child::WaitForOut(const std::string& text, double timeoutSeconds) {
    return WaitFor(false, text, timeoutSeconds);
}

Result RunProgram(const std::vector<std::string>& args, double timeoutSeconds) {
    Child child(LATTICE_PROGRAM, args);
    return child.Finish(timeoutSeconds);
}

std::uint16_t ListeningPort(const std::string& err) {
    const std::string mark = "listening on 127.0.0.1:";
    std::size_t at = err.find(mark);
    if (at == std::string::npos)
        return 0;
    // stoul stops at the first character that is not a digit, so text after the port does no harm.
    return static_cast<std::uint16_t>(std::stoul(err.substr(at + mark.size())));
}

namespace {

std::vector<std::string> ReceivingArgs(const std::string& command, std::uint16_t port,
                                       const std::vector<std::string>& options) {
    std::vector<std::string> args = {command, "--port", std::to_string(port), "--timeout", "10"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

} // namespace

ReceivingRun::ReceivingRun(const std::string& command, std::uint16_t port, const std::string& bound,
                           const std::vector<std::string>& options)
    : child(LATTICE_PROGRAM, ReceivingArgs(command, port, options)) {
    const std::optional<std::string> said = child.WaitForErr(bound, 10);
    // The parameter hides the member, hence this->. Without the bound text the member stays 0,
    // which tests check before sending.
    if (said)
        this->port = port != 0 ? port : ListeningPort(*said);
}

std::uint16_t FreePort() {
    Receiver probe;
    return probe.Port();
}

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A final newline adds no empty line: "a\nb\n" gives two lines and "" gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string WriteTemp(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // child opens the path.
    std::ofstream(path) << text;
    return path;
}

} // namespace cli_test
