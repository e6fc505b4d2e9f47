#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackReceiver.h"

// Running the built program as a child process, and receiving what it sends, for end-to-end
// tests. Every wait is bounded, so a hung program fails its test instead of hanging the suite.
namespace cli_test {

struct Result {
    int exitCode = -1; // -1 when the program was killed or did not end in time
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A child process with its standard output and error in temporary files (one file per platform
// folder: posix/, win32/).
class Child {
public:
    // Starts `program` with `args` (without argv[0]); its standard input is empty.
    Child(const std::string& program, const std::vector<std::string>& args);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits until standard error holds `text`; returns all of it so far, or nothing on timeout.
    std::optional<std::string> WaitForErr(const std::string& text, double timeoutSeconds);
    // Waits until standard output holds `text`.
    std::optional<std::string> WaitForOut(const std::string& text, double timeoutSeconds);
    // Sends the child Ctrl-C (SIGINT on POSIX, a console's Ctrl-C event on Windows); false when
    // it could not be sent.
    bool Interrupt();
    // Waits for the end (killing the child after the timeout) and collects its output.
    Result Finish(double timeoutSeconds);

private:
    struct Process;
    // All of standard output (or error) so far.
    std::string Output(bool error) const;
    std::optional<std::string> WaitFor(bool error, const std::string& text, double timeoutSeconds);

    std::unique_ptr<Process> process;
};

// The built program, run to its end.
Result RunProgram(const std::vector<std::string>& args, double timeoutSeconds = 30.0);

// The port a `lattice listen` child reports on standard error once bound, or 0.
std::uint16_t ListeningPort(const std::string& err);

// A UDP socket on an ephemeral port of 127.0.0.1.
class Receiver : public testing_support::LoopbackReceiver {
public:
    std::string Target() const { return "127.0.0.1:" + std::to_string(Port()); }
    // The next datagram within the timeout, or nothing.
    std::optional<std::vector<unsigned char>> Receive(int timeoutMs = 5000) {
        return LoopbackReceiver::Receive(timeoutMs);
    }
};

// Sends one datagram to 127.0.0.1:port.
void SendDatagram(std::uint16_t port, const std::vector<unsigned char>& bytes);

// A receiving command of the program (listen, catch) as a user runs it on 127.0.0.1, bounded in
// time: `lattice COMMAND --port PORT --timeout 10 OPTIONS...`. It is ready once standard error
// holds `bound`, which the command prints once its socket is bound; with port 0 (listen picks a
// free one) the port is the one it reports there.
class ReceivingRun {
public:
    ReceivingRun(const std::string& command, std::uint16_t port, const std::string& bound,
                 const std::vector<std::string>& options);

    // The port it receives on; 0 when it did not say it was bound within 10 s.
    std::uint16_t Port() const { return port; }
    std::string Target() const { return "127.0.0.1:" + std::to_string(port); }
    void Send(const std::vector<unsigned char>& bytes) { SendDatagram(port, bytes); }
    // Whether standard output holds `text` within the time.
    bool Printed(const std::string& text, double seconds) {
        return child.WaitForOut(text, seconds).has_value();
    }
    Result Finish() { return child.Finish(20); }

private:
    Child child;
    std::uint16_t port = 0;
};

// The end of listen's summary when `count` datagrams came and none was dropped, in this
// platform's words: Linux counts what its kernel dropped, WinSock does not (one file per
// platform folder: posix/, win32/).
std::string ReceivedNoneDropped(unsigned count);

// A port of 127.0.0.1 that was free a moment ago.
std::uint16_t FreePort();

// A listen child on a port of 127.0.0.1 it picks itself.
class Listener : public ReceivingRun {
public:
    explicit Listener(const std::vector<std::string>& options)
        : ReceivingRun("listen", 0, "listening on", options) {}
};

// A catch child on a port of 127.0.0.1 found free.
class Catching : public ReceivingRun {
public:
    explicit Catching(const std::vector<std::string>& options)
        : ReceivingRun("catch", FreePort(), "catching on", options) {}
};

// Lower-case hex of the bytes, for readable comparisons.
std::string Hex(const std::vector<unsigned char>& bytes);

// The program's output split at its newlines, without them.
std::vector<std::string> Lines(const std::string& text);

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Writes `text` to a file of that name in the test's temporary folder, for a child to read;
// returns its path.
std::string WriteTemp(const std::string& name, const std::string& text);

} // namespace cli_test
