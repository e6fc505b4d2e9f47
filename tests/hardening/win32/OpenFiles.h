#pragma once

#include <set>

namespace hardening {

// The process's open sockets, the descriptors that matter here: Windows (and Wine) list no
// process's handles to itself, so every handle value a socket can have is asked whether it is a
// socket. Needs the socket library started, as any socket call does. (Defined in OpenFiles.cpp:
// the system's socket header cannot sit beside the socket library's.)
std::set<int> OpenFileDescriptors();

} // namespace hardening
