#pragma once

namespace hardening {

// The number of close calls in this process so far that found no open descriptor (EBADF): a
// descriptor closed twice, or one never opened. Linking CloseWatch.cpp into a program puts a
// counting close in front of the C library's for every library of the process.
long FailedCloses();

} // namespace hardening
