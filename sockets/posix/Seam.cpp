#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "SeamState.h"

namespace sockets::seam {

bool engaged = false;

namespace {

// Everything lives in fixed storage: the stand-ins run inside evaluations, which allocate nothing.
constexpr int kJournalCapacity = 4096;
constexpr int kCaptureCapacity = 64;
constexpr std::size_t kCapturedBytes = 2048;

struct Fault {
    bool armed = false;
    int error = 0;
};

struct Capture {
    std::uint16_t family;
    std::uint32_t address;
    std::uint16_t port;
    std::size_t length;
    unsigned char bytes[kCapturedBytes];
};

struct State {
    Fault startup;
    int startupCode = 0;
    Fault socket;
    Fault send;
    bool capturing = false;

    Counters counters{};
    Event journal[kJournalCapacity];
    long journalLength = 0; // events recorded; only the last kJournalCapacity are kept
    Capture captures[kCaptureCapacity];
    long captureCount = 0; // sends captured; only the last kCaptureCapacity are kept
};

State state;

void Engage() noexcept {
    engaged = state.startup.armed || state.socket.armed || state.send.armed || state.capturing;
}

} // namespace

int startup() noexcept {
    if (state.startup.armed) {
        errno = state.startup.error;
        return state.startupCode;
    }
    return native::startup();
}

int socket(int domain, int type, int protocol) noexcept {
    if (state.socket.armed) {
        errno = state.socket.error;
        return -1;
    }
    return ::socket(domain, type, protocol);
}

ssize_t sendto(int descriptor, const void* bytes, size_t length, int flags,
               const struct sockaddr* target, socklen_t targetLength) noexcept {
    if (state.send.armed) {
        errno = state.send.error;
        return -1;
    }
    if (!state.capturing)
        return ::sendto(descriptor, bytes, length, flags, target, targetLength);
    // A capture stands in for the network, not for the socket: a send on a descriptor that is no
    // open socket fails with the system's own error (EBADF, or ENOTSOCK), as uncaptured.
    int type;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0)
        return -1;
    Capture& capture = state.captures[state.captureCount % kCaptureCapacity];
    sockaddr_in address;
    std::memcpy(&address, target, sizeof address);
    capture.family = address.sin_family;
    capture.address = ntohl(address.sin_addr.s_addr);
    capture.port = ntohs(address.sin_port);
    capture.length = length < kCapturedBytes ? length : kCapturedBytes;
    if (capture.length > 0)
        std::memcpy(capture.bytes, bytes, capture.length);
    ++state.captureCount;
    return static_cast<ssize_t>(length);
}

void Record(Event::Kind kind, int socket) noexcept {
    switch (kind) {
    case Event::Startup:
        ++state.counters.startups;
        break;
    case Event::Cleanup:
        ++state.counters.cleanups;
        break;
    case Event::Open:
        ++state.counters.socketsOpened;
        break;
    case Event::Close:
        ++state.counters.socketsClosed;
        break;
    }
    state.journal[state.journalLength % kJournalCapacity] = Event{kind, socket};
    ++state.journalLength;
}

void CountSend() noexcept {
    ++state.counters.sends;
}

Counters GetCounters() noexcept {
    return state.counters;
}

std::vector<Event> Journal() {
    const long first =
        state.journalLength > kJournalCapacity ? state.journalLength - kJournalCapacity : 0;
    std::vector<Event> events;
    for (long i = first; i < state.journalLength; ++i)
        events.push_back(state.journal[i % kJournalCapacity]);
    return events;
}

void FailStartups(int returnCode, int lastError) noexcept {
    state.startup = Fault{true, lastError};
    state.startupCode = returnCode;
    Engage();
}

void FailSocketCreation(int error) noexcept {
    state.socket = Fault{true, error};
    Engage();
}

void FailSends(int error) noexcept {
    state.send = Fault{true, error};
    Engage();
}

void CaptureSends() noexcept {
    state.capturing = true;
    Engage();
}

std::vector<CapturedSend> CapturedSends() {
    const long first =
        state.captureCount > kCaptureCapacity ? state.captureCount - kCaptureCapacity : 0;
    std::vector<CapturedSend> sends;
    for (long i = first; i < state.captureCount; ++i) {
        const Capture& capture = state.captures[i % kCaptureCapacity];
        sends.push_back(CapturedSend{capture.family,
                                     capture.address,
                                     capture.port,
                                     {capture.bytes, capture.bytes + capture.length}});
    }
    return sends;
}

void Reset() noexcept {
    state.startup = Fault{};
    state.startupCode = 0;
    state.socket = Fault{};
    state.send = Fault{};
    state.capturing = false;
    state.counters = Counters{};
    state.journalLength = 0;
    state.captureCount = 0;
    Engage();
}

} // namespace sockets::seam
