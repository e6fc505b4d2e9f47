#include "cli/StopSignal.h"

#include <windows.h>

#include <atomic>

namespace cli {

namespace {

// The console calls the handler on a thread of its own.
std::atomic<bool> stopRequested{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    stopRequested = true;
    return TRUE;
}

} // namespace

void InstallStopHandler() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
    return stopRequested;
}

} // namespace cli
