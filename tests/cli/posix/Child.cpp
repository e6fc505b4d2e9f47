/*
 * Starts a program with its output going to temporary files, waits for it up to a deadline and
 * hands back what it wrote; a separate helper sends UDP datagrams to the loopback address. The
 * constructor spawns, Output can look at any time, and Finish reaps the process and reads both
 * files. A positive pid marks a process not yet reaped, and Finish resets it so that later calls
 * and the destructor never signal a number the system may have reused.
 */
#include "ProgramRun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace cli_test {

struct Child::Process {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

namespace {

// The file from tmpfile has no lasting name and vanishes with its last descriptor. The duplicate
// keeps it open after fclose, and the caller must close it.
int AnonymousFile() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("cannot make a temporary file");
    int fd = dup(fileno(file));
    std::fclose(file);
    return fd;
}

// Reading by explicit offset matters: the child writes through the same open file description, so
// moving the shared position would misplace its next output. Each call returns everything from the
// start, and a read error ends the text like end of file.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    while (true) {
        ssize_t got = pread(fd, chunk, sizeof chunk, offset);
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
    return text;
}

} // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args)
    : process(std::make_unique<Process>()) {
    process->outFd = AnonymousFile();
    process->errFd = AnonymousFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With empty input the child sees end of file instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, process->outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, process->errFd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int failed =
        posix_spawn(&process->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A throwing constructor never runs the destructor, so both descriptors are closed here.
    // posix_spawn returns its error number directly, hence the test against zero.
    if (failed != 0) {
        process->pid = -1;
        close(process->outFd);
        close(process->errFd);
        throw std::runtime_error("cannot start " + program);
    }
}

// A child still running is killed and then waited for, so no zombie is left behind.
Child::~Child() {
    if (process->pid > 0) {
        kill(process->pid, SIGKILL);
        waitpid(process->pid, nullptr, 0);
    }
    close(process->outFd);
    close(process->errFd);
}

std::string Child::Output(bool error) const {
    return ReadAll(error ? process->errFd : process->outFd);
}

// True means only that the signal was sent; Finish must still collect the process.
bool Child::Interrupt() {
    return process->pid > 0 && kill(process->pid, SIGINT) == 0;
}

Result Child::Finish(double timeoutSeconds) {
    Result result;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<long long>(timeoutSeconds * 1e6));
    int status = 0;
    while (process->pid > 0) {
        pid_t done = waitpid(process->pid, &status, WNOHANG);
        if (done == process->pid) {
            process->pid = -1;
            // After death by a signal or a timeout, exitCode keeps the default from Result.
            if (WIFEXITED(status))
                result.exitCode = WEXITSTATUS(status);
            break;
        }
        // The deadline is tested after waitpid, so a child that has already ended is collected
        // even with a timeout of zero.
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(process->pid, SIGKILL);
            waitpid(process->pid, nullptr, 0);
            process->pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.out = Output(false);
    result.err = Output(true);
    return result;
}

void SendDatagram(std::uint16_t port, const std::vector<unsigned char>& bytes) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0,
                          reinterpret_cast<const sockaddr*>(&target), sizeof target);
    // Closing comes before the check so that the throw cannot leak the socket.
    close(fd);
    if (sent != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot send a datagram to 127.0.0.1");
}

} // namespace cli_test
