#include "CloseWatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace hardening {

namespace {
std::atomic<long> failedCloses{0};
} // namespace

long FailedCloses() {
    return failedCloses.load();
}

} // namespace hardening

// Binds before the C library's close for every library of the process, the socket library's
// included; it closes through the system call itself and counts the calls that found nothing.
extern "C" __attribute__((visibility("default"))) int close(int descriptor) {
    const long result = syscall(SYS_close, descriptor);
    if (result != 0 && errno == EBADF)
        ++hardening::failedCloses;
    return static_cast<int>(result);
}
