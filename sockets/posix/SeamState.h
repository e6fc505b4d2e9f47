#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include "sockets/seam/Records.h"

// The seam as the library's system calls see it.
namespace sockets::seam {

// Stand-ins with the system's own signatures, failing or capturing as the test asked and passing
// on to the system otherwise.
int startup() noexcept;
int socket(int domain, int type, int protocol) noexcept;
ssize_t sendto(int descriptor, const void* bytes, size_t length, int flags,
               const struct sockaddr* target, socklen_t targetLength) noexcept;
int bind(int descriptor, const struct sockaddr* local, socklen_t localLength) noexcept;
ssize_t recvfrom(int descriptor, void* bytes, size_t capacity, int flags, struct sockaddr* source,
                 socklen_t* sourceLength) noexcept;

} // namespace sockets::seam

// A system call that tests may need to fail: the system's own function, or while the seam is
// engaged, the seam's stand-in of the same name. Costs one well-predicted branch.
#define SOCKETS_SYSTEM_CALL(name)                                                                  \
    (__builtin_expect(::sockets::seam::engaged, 0) ? ::sockets::seam::name                         \
                                                   : ::sockets::native::name)

namespace sockets::native {
using ::bind;
using ::recvfrom;
using ::sendto;
using ::socket;
// The platform's sockets need no start-up of their own.
inline int startup() noexcept {
    return 0;
}
} // namespace sockets::native
