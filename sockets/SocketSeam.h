#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sockets/SocketsApi.h"

// The socket library's test seam. Every operation a test must be able to make fail on demand (the
// start-up, socket creation, the send, the bind) or feed without a network (the receive) goes
// through it, and the library keeps a journal of what
// it acquired and released. Normally the seam only passes calls on to the system.
namespace sockets::seam {

struct Counters {
    long startups;      // start-ups that succeeded
    long cleanups;      // WSACleanup calls
    long socketsOpened; // sockets created
    long socketsClosed; // sockets closed successfully
    long sends;         // sends that reported success
    long binds;         // binds that succeeded
    long receives;      // receives that took a datagram (whole or cut)
};

// One acquisition or release, in the order they happened. `socket` is the descriptor for Open and
// Close, -1 otherwise.
struct Event {
    enum Kind { Startup, Cleanup, Open, Close };
    Kind kind;
    int socket;
    bool operator==(const Event& other) const {
        return kind == other.kind && socket == other.socket;
    }
};

// A send made while sends are captured: where it went and what it carried.
struct CapturedSend {
    std::uint16_t family;
    std::uint32_t address; // host byte order: 0x7F000001 is 127.0.0.1
    std::uint16_t port;    // host byte order
    std::vector<unsigned char> bytes;
};

SOCKETS_API Counters GetCounters() noexcept;
// The journal since the last Reset (the most recent events, at most a few thousand).
SOCKETS_API std::vector<Event> Journal();

// Every start-up from now on returns `returnCode` and leaves `lastError` as the last error.
SOCKETS_API void FailStartups(int returnCode, int lastError) noexcept;
// Every socket creation from now on fails with `error`.
SOCKETS_API void FailSocketCreation(int error) noexcept;
// Every send from now on fails with `error`.
SOCKETS_API void FailSends(int error) noexcept;
// Every send from now on succeeds without leaving the process and is recorded instead. A send
// on a handle that is no open socket (INVALID_SOCKET, a closed socket) still fails as the
// system fails it, with its own error (kNoSocketError), and is not recorded.
SOCKETS_API void CaptureSends() noexcept;
SOCKETS_API std::vector<CapturedSend> CapturedSends();

// Every bind from now on fails with `error`.
SOCKETS_API void FailBinds(int error) noexcept;
// From now on no datagram comes from the network. A bind succeeds without reaching the system, and
// a receive, on whichever socket, takes the oldest datagram handed in with InjectDatagram and not
// yet taken, or fails with WSAEWOULDBLOCK when none is left. Binds and receives on a handle that
// is no open socket still fail as the system fails them (kNoSocketError).
SOCKETS_API void ReceiveInjected() noexcept;
// Queues a copy of a datagram for the receives, from `address`:`port` (host byte order), and turns
// ReceiveInjected on. Taking it later allocates nothing.
SOCKETS_API void InjectDatagram(const void* bytes, std::size_t size,
                                std::uint32_t address = 0x7F000001u, std::uint16_t port = 9);
// Injected datagrams not yet taken.
SOCKETS_API std::size_t InjectedWaiting() noexcept;

// Ends every fault, capture and injection, and clears the counters, the journal, the captured
// sends and the injected datagrams.
SOCKETS_API void Reset() noexcept;

// Resets the seam when made and when left, so a test starts and ends with the plain system.
class Scope {
public:
    Scope() { Reset(); }
    ~Scope() { Reset(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace sockets::seam
