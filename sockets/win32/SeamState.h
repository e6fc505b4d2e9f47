#pragma once

#include <winsock2.h>

#include "sockets/seam/Records.h"

// The seam as the library's calls into ws2_32 see it.
namespace sockets::seam {

// Stand-ins with ws2_32's own signatures, failing or capturing as the test asked and passing on
// to ws2_32 otherwise (so the calling convention is ws2_32's too). A failure leaves its code as
// WinSock's last error.
int startup(WORD version, WSADATA* data) noexcept;
SOCKET WSAAPI socket(int af, int type, int protocol) noexcept;
int WSAAPI sendto(SOCKET s, const char* bytes, int length, int flags, const struct sockaddr* target,
                  int targetLength) noexcept;
int WSAAPI bind(SOCKET s, const struct sockaddr* local, int localLength) noexcept;
int WSAAPI recvfrom(SOCKET s, char* bytes, int capacity, int flags, struct sockaddr* source,
                    int* sourceLength) noexcept;

} // namespace sockets::seam

// A system call that tests may need to fail: ws2_32's own function, or while the seam is engaged,
// the seam's stand-in of the same name. Costs one branch.
#define SOCKETS_SYSTEM_CALL(name)                                                                  \
    (::sockets::seam::engaged ? ::sockets::seam::name : ::sockets::native::name)

namespace sockets::native {
using ::bind;
using ::recvfrom;
using ::sendto;
using ::socket;
inline int startup(WORD version, WSADATA* data) noexcept {
    return ::WSAStartup(version, data);
}
} // namespace sockets::native
