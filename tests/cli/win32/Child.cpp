#include "ProgramRun.h"

#include <winsock2.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace cli_test {

struct Child::Process {
    HANDLE process = nullptr;
    DWORD id = 0;
    std::string outPath;
    std::string errPath;
};

namespace {

// A new empty temporary file: its path, and a handle the child inherits as its output.
HANDLE TemporaryFile(std::string& path) {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "lat", 0, file) == 0)
        throw std::runtime_error("cannot make a temporary file");
    path = file;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE handle = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    return handle;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One argument as the C runtime's command-line parser reads it back.
std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

} // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args)
    : process(std::make_unique<Process>()) {
    HANDLE out = TemporaryFile(process->outPath);
    HANDLE err = TemporaryFile(process->errPath);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    std::string commandLine = Quoted(program);
    for (const std::string& arg : args)
        commandLine += " " + Quoted(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION started{};
    // The child gets a console of its own only while this process has none (otherwise Wine hands
    // it this one, which Interrupt cannot then join); and it inherits whether Ctrl-C is ignored,
    // which an earlier Interrupt turned on here.
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
    const BOOL ok = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &started);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!ok)
        throw std::runtime_error("cannot start " + program + ": error " +
                                 std::to_string(GetLastError()));
    CloseHandle(started.hThread);
    process->process = started.hProcess;
    process->id = started.dwProcessId;
}

Child::~Child() {
    if (process->process != nullptr) {
        TerminateProcess(process->process, 1);
        WaitForSingleObject(process->process, 5000);
        CloseHandle(process->process);
    }
    DeleteFileA(process->outPath.c_str());
    DeleteFileA(process->errPath.c_str());
}

std::string Child::Output(bool error) const {
    return ReadAll(error ? process->errPath : process->outPath);
}

// The child has a console of its own (without a window): Ctrl-C is sent to it by joining that
// console for a moment. The event reaches every process on the console, this one too, which
// ignores Ctrl-C until it starts its next child.
bool Child::Interrupt() {
    if (process->process == nullptr)
        return false;
    FreeConsole();
    if (!AttachConsole(process->id))
        return false;
    SetConsoleCtrlHandler(nullptr, TRUE);
    const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    FreeConsole();
    return sent != FALSE;
}

Result Child::Finish(double timeoutSeconds) {
    Result result;
    if (process->process != nullptr) {
        const DWORD waitMs = static_cast<DWORD>(timeoutSeconds * 1000);
        if (WaitForSingleObject(process->process, waitMs) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process->process, &code);
            result.exitCode = static_cast<int>(code);
        } else {
            result.timedOut = true;
            TerminateProcess(process->process, 1);
            WaitForSingleObject(process->process, 5000);
        }
        CloseHandle(process->process);
        process->process = nullptr;
    }
    result.out = Output(false);
    result.err = Output(true);
    return result;
}

void SendDatagram(std::uint16_t port, const std::vector<unsigned char>& bytes) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("cannot start WinSock");
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int sent =
        sendto(s, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
               reinterpret_cast<const sockaddr*>(&target), sizeof target);
    closesocket(s);
    WSACleanup();
    if (sent != static_cast<int>(bytes.size()))
        throw std::runtime_error("cannot send a datagram to 127.0.0.1");
}

} // namespace cli_test
