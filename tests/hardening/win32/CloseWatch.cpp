#include "CloseWatch.h"

#include <winsock2.h>

#include <atomic>

#include "ImportTable.h"

// Windows has no interposition: the counting closesocket is put into the import tables of the
// program and of this build's DLLs (the socket library's among them), in front of ws2_32's.

namespace hardening {

namespace {

std::atomic<long> failedCloses{0};

// ws2_32's own, found by name: a call through this program's import table would come back here.
using CloseSocket = int(WSAAPI*)(SOCKET);
const CloseSocket systemCloseSocket = reinterpret_cast<CloseSocket>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ws2_32.dll"), "closesocket")));

int WSAAPI CountingCloseSocket(SOCKET s) {
    const int result = systemCloseSocket(s);
    if (result != 0 && ::WSAGetLastError() == WSAENOTSOCK)
        ++failedCloses;
    return result;
}

const testing_support::ImportReplacement replacements[] = {
    {"ws2_32.dll", "closesocket", reinterpret_cast<void*>(CountingCloseSocket)},
};

// Before main runs: the socket library is loaded with the program.
const bool rewritten = (testing_support::RewriteImports(replacements), true);

} // namespace

long FailedCloses() {
    return failedCloses.load();
}

} // namespace hardening
