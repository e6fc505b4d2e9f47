#include "ProgramRun.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace cli_test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

int AnonymousFile() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("cannot make a temporary file");
    int fd = dup(fileno(file));
    std::fclose(file);
    return fd;
}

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

Child::Child(const std::string& program, const std::vector<std::string>& args) {
    outFd = AnonymousFile();
    errFd = AnonymousFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

Child::~Child() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(outFd);
    close(errFd);
}

std::optional<std::string> Child::WaitFor(int fd, const std::string& text, double timeoutSeconds) {
    const auto deadline = Deadline(timeoutSeconds);
    while (true) {
        std::string so_far = ReadAll(fd);
        if (so_far.find(text) != std::string::npos)
            return so_far;
        if (Clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> Child::WaitForErr(const std::string& text, double timeoutSeconds) {
    return WaitFor(errFd, text, timeoutSeconds);
}

std::optional<std::string> Child::WaitForOut(const std::string& text, double timeoutSeconds) {
    return WaitFor(outFd, text, timeoutSeconds);
}

void Child::Signal(int signal) {
    if (pid > 0)
        kill(pid, signal);
}

Result Child::Finish(double timeoutSeconds) {
    Result result;
    const auto deadline = Deadline(timeoutSeconds);
    int status = 0;
    while (pid > 0) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            if (WIFEXITED(status))
                result.exitCode = WEXITSTATUS(status);
            break;
        }
        if (Clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.out = ReadAll(outFd);
    result.err = ReadAll(errFd);
    return result;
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
    return static_cast<std::uint16_t>(std::stoul(err.substr(at + mark.size())));
}

Receiver::Receiver() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        throw std::runtime_error("cannot bind a receiver on 127.0.0.1");
    port = ntohs(local.sin_port);
}

Receiver::~Receiver() {
    close(fd);
}

std::optional<std::vector<unsigned char>> Receiver::Receive(int timeoutMs) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) != 1)
        return std::nullopt;
    std::vector<unsigned char> datagram(65536);
    ssize_t got = recv(fd, datagram.data(), datagram.size(), 0);
    if (got < 0)
        return std::nullopt;
    datagram.resize(static_cast<std::size_t>(got));
    return datagram;
}

void SendDatagram(std::uint16_t port, const std::vector<unsigned char>& bytes) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0,
                          reinterpret_cast<const sockaddr*>(&target), sizeof target);
    close(fd);
    if (sent != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot send a datagram to 127.0.0.1");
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

} // namespace cli_test
