#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "SeamState.h"

namespace sockets::seam {

bool engaged = false;
long sendsCounted = 0;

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

// A datagram handed in by a test; the receives read it where it lies.
struct Injected {
    std::vector<unsigned char> bytes;
    std::uint32_t address; // host byte order
    std::uint16_t port;    // host byte order
};

struct State {
    Fault startup;
    int startupCode = 0;
    Fault socket;
    Fault send;
    Fault bind;
    bool capturing = false;
    bool injecting = false;

    Counters counters{};
    Event journal[kJournalCapacity];
    long journalLength = 0; // events recorded; only the last kJournalCapacity are kept
    Capture captures[kCaptureCapacity];
    long captureCount = 0; // sends captured; only the last kCaptureCapacity are kept
    // Taking a datagram only moves `nextInjected`: a receive frees nothing and allocates nothing.
    std::vector<Injected> injected;
    std::size_t nextInjected = 0;
};

State state;

// A capture or an injection stands in for the network, not for the socket: a call on a
// descriptor that is no open socket fails with the system's own error (EBADF, or ENOTSOCK), as
// without the seam. False, with errno set, for such a descriptor.
bool IsOpenSocket(int descriptor) noexcept {
    int type;
    socklen_t typeLength = sizeof type;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0;
}

void Engage() noexcept {
    engaged = state.startup.armed || state.socket.armed || state.send.armed || state.bind.armed ||
              state.capturing || state.injecting;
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
    if (!IsOpenSocket(descriptor))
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

int bind(int descriptor, const struct sockaddr* local, socklen_t localLength) noexcept {
    if (state.bind.armed) {
        errno = state.bind.error;
        return -1;
    }
    if (!state.injecting)
        return ::bind(descriptor, local, localLength);
    if (!IsOpenSocket(descriptor))
        return -1;
    return 0;
}

ssize_t recvfrom(int descriptor, void* bytes, size_t capacity, int flags, struct sockaddr* source,
                 socklen_t* sourceLength) noexcept {
    if (!state.injecting)
        return ::recvfrom(descriptor, bytes, capacity, flags, source, sourceLength);
    if (!IsOpenSocket(descriptor))
        return -1;
    if (state.nextInjected == state.injected.size()) {
        errno = EWOULDBLOCK;
        return -1;
    }
    const Injected& datagram = state.injected[state.nextInjected];
    if ((flags & MSG_PEEK) == 0)
        ++state.nextInjected;
    const std::size_t length = datagram.bytes.size();
    const std::size_t copied = length < capacity ? length : capacity;
    if (copied > 0)
        std::memcpy(bytes, datagram.bytes.data(), copied);
    if (source != nullptr && sourceLength != nullptr && *sourceLength >= sizeof(sockaddr_in)) {
        sockaddr_in from;
        std::memset(&from, 0, sizeof from);
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(datagram.address);
        from.sin_port = htons(datagram.port);
        std::memcpy(source, &from, sizeof from);
        *sourceLength = sizeof from;
    }
    return static_cast<ssize_t>((flags & MSG_TRUNC) != 0 ? length : copied);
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

void CountBind() noexcept {
    ++state.counters.binds;
}

void CountReceive() noexcept {
    ++state.counters.receives;
}

Counters GetCounters() noexcept {
    Counters counters = state.counters;
    counters.sends = sendsCounted;
    return counters;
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

void FailBinds(int error) noexcept {
    state.bind = Fault{true, error};
    Engage();
}

void ReceiveInjected() noexcept {
    state.injecting = true;
    Engage();
}

void InjectDatagram(const void* bytes, std::size_t size, std::uint32_t address,
                    std::uint16_t port) {
    const auto* first = static_cast<const unsigned char*>(bytes);
    state.injected.push_back(Injected{{first, first + size}, address, port});
    ReceiveInjected();
}

std::size_t InjectedWaiting() noexcept {
    return state.injected.size() - state.nextInjected;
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
    state.bind = Fault{};
    state.capturing = false;
    state.injecting = false;
    state.injected.clear();
    state.nextInjected = 0;
    state.counters = Counters{};
    sendsCounted = 0;
    state.journalLength = 0;
    state.captureCount = 0;
    Engage();
}

} // namespace sockets::seam
