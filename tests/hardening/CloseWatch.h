#pragma once

namespace hardening {

// The number of close calls in this process so far that found no open descriptor (EBADF; on
// Windows a closesocket that found no socket, WSAENOTSOCK): a descriptor closed twice, or one
// never opened. Linking the platform's CloseWatch.cpp into a program puts a counting close in
// front of the system's for every library of the process (on Windows: of this build).
long FailedCloses();

} // namespace hardening
