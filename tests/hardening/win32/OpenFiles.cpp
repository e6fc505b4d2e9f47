/*
 * Finds sockets by asking getsockopt for the type of each multiple of 4 from 4 to 65532, keeping
 * the values where it succeeds.
 */
#include "OpenFiles.h"

#include <winsock2.h>

namespace hardening {

std::set<int> OpenFileDescriptors() {
    std::set<int> open;
    for (unsigned value = 4; value < (1u << 16); value += 4) {
        int type;
        int length = sizeof type;
        if (::getsockopt(static_cast<SOCKET>(value), SOL_SOCKET, SO_TYPE,
                         reinterpret_cast<char*>(&type), &length) == 0)
            open.insert(static_cast<int>(value));
    }
    return open;
}

} // namespace hardening
