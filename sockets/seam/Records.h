#pragma once

#include <cstddef>
#include <cstdint>

#include "sockets/SocketSeam.h"

// The seam's platform-neutral half: what the tests armed, and what the seam keeps (counters,
// journal, captured sends, injected datagrams), in fixed storage. The platform's stand-ins
// (posix/Seam.cpp, win32/Seam.cpp) read the arming and record through these.
namespace sockets::seam {

// True while a test has armed a fault, a capture or an injection; the system calls take the
// stand-ins then.
extern bool engaged;

struct Fault {
    bool armed = false;
    int error = 0;
};

struct Arming {
    Fault startup;
    int startupCode = 0;
    Fault socket;
    Fault send;
    Fault bind;
    bool capturing = false;
    bool injecting = false;
};
extern Arming arming;

// Keeps a captured send (address and port in host byte order); allocates nothing.
void RecordCapture(std::uint16_t family, std::uint32_t address, std::uint16_t port,
                   const void* bytes, std::size_t length) noexcept;

// An injected datagram where it lies, with its sender in host byte order.
struct InjectedDatagram {
    const unsigned char* bytes;
    std::size_t length;
    std::uint32_t address;
    std::uint16_t port;
};
// The oldest injected datagram not yet taken; false when none is left. `take` moves past it (a
// peek does not). Allocates nothing.
bool NextInjected(bool take, InjectedDatagram& datagram) noexcept;

void Record(Event::Kind kind, int socket) noexcept;
// Sends that reported success. Counted in place: on the send path, right after the system call,
// a call into the seam's code would be one more piece of cold code to fetch.
extern long sendsCounted;
inline void CountSend() noexcept {
    ++sendsCounted;
}
void CountBind() noexcept;
void CountReceive() noexcept;

} // namespace sockets::seam
