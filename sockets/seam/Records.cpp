#include "Records.h"

#include <cstring>
#include <vector>

namespace sockets::seam {

// Derived from arming by Engage; code that changes arming has to call it, or the system calls keep
// taking the old branch.
bool engaged = false;
long sendsCounted = 0;
Arming arming;

namespace {

// Everything the stand-ins touch lives in fixed storage: they run inside evaluations, which
// allocate nothing.
constexpr int kJournalCapacity = 4096;
constexpr int kCaptureCapacity = 64;
// Longer datagrams keep only their first 2048 bytes, and the stored length is cut to match.
constexpr std::size_t kCapturedBytes = 2048;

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

// Both rings store at count % capacity while the counts keep growing: event number 4096, counting
// from 0, overwrites slot 0.
struct Records {
    Counters counters{};
    Event journal[kJournalCapacity];
    long journalLength = 0; // events recorded; only the last kJournalCapacity are kept
    Capture captures[kCaptureCapacity];
    long captureCount = 0; // sends captured; only the last kCaptureCapacity are kept
    // Taking a datagram only moves `nextInjected`: a receive frees nothing and allocates nothing.
    std::vector<Injected> injected;
    // Index of the oldest datagram not yet taken; equal to injected.size() when none waits.
    std::size_t nextInjected = 0;
};

Records records;

void Engage() noexcept {
    engaged = arming.startup.armed || arming.socket.armed || arming.send.armed ||
              arming.bind.armed || arming.capturing || arming.injecting;
}

} // namespace

void RecordCapture(std::uint16_t family, std::uint32_t address, std::uint16_t port,
                   const void* bytes, std::size_t length) noexcept {
    Capture& capture = records.captures[records.captureCount % kCaptureCapacity];
    capture.family = family;
    capture.address = address;
    capture.port = port;
    capture.length = length < kCapturedBytes ? length : kCapturedBytes;
    // An empty datagram may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (capture.length > 0)
        std::memcpy(capture.bytes, bytes, capture.length);
    ++records.captureCount;
}

// The result points into the stored datagram instead of copying it, so it must not be used after
// Reset. When none is left, `datagram` stays as it was.
bool NextInjected(bool take, InjectedDatagram& datagram) noexcept {
    if (records.nextInjected == records.injected.size())
        return false;
    const Injected& next = records.injected[records.nextInjected];
    datagram = InjectedDatagram{next.bytes.data(), next.bytes.size(), next.address, next.port};
    if (take)
        ++records.nextInjected;
    return true;
}

void Record(Event::Kind kind, int socket) noexcept {
    switch (kind) {
    case Event::Startup:
        ++records.counters.startups;
        break;
    case Event::Cleanup:
        ++records.counters.cleanups;
        break;
    case Event::Open:
        ++records.counters.socketsOpened;
        break;
    case Event::Close:
        ++records.counters.socketsClosed;
        break;
    }
    // The slot is chosen before the length grows, so journalLength % kJournalCapacity is the next
    // slot to write.
    records.journal[records.journalLength % kJournalCapacity] = Event{kind, socket};
    ++records.journalLength;
}

void CountBind() noexcept {
    ++records.counters.binds;
}

void CountReceive() noexcept {
    ++records.counters.receives;
}

Counters GetCounters() noexcept {
    Counters counters = records.counters;
    // Sends are counted outside Records, in sendsCounted, and join the other counters only in this
    // copy.
    counters.sends = sendsCounted;
    return counters;
}

// After 5000 events first is 904: slots 904 to 4095 are read, then 0 to 903, which gives the last
// 4096 in order.
std::vector<Event> Journal() {
    const long first =
        records.journalLength > kJournalCapacity ? records.journalLength - kJournalCapacity : 0;
    std::vector<Event> events;
    for (long i = first; i < records.journalLength; ++i)
        events.push_back(records.journal[i % kJournalCapacity]);
    return events;
}

// The code that start-up returns and the last error it leaves are armed separately, as WSAStartup
// returns its error directly.
void FailStartups(int returnCode, int lastError) noexcept {
    arming.startup = Fault{true, lastError};
    arming.startupCode = returnCode;
    Engage();
}

void FailSocketCreation(int error) noexcept {
    arming.socket = Fault{true, error};
    Engage();
}

void FailSends(int error) noexcept {
    arming.send = Fault{true, error};
    Engage();
}

void FailBinds(int error) noexcept {
    arming.bind = Fault{true, error};
    Engage();
}

// Armed with nothing queued, receives find no datagram instead of reaching the network.
void ReceiveInjected() noexcept {
    arming.injecting = true;
    Engage();
}

void InjectDatagram(const void* bytes, std::size_t size, std::uint32_t address,
                    std::uint16_t port) {
    const auto* first = static_cast<const unsigned char*>(bytes);
    // The bytes are copied, so the caller may reuse its buffer at once. This is where the
    // allocation happens, ahead of the receives.
    records.injected.push_back(Injected{{first, first + size}, address, port});
    ReceiveInjected();
}

std::size_t InjectedWaiting() noexcept {
    return records.injected.size() - records.nextInjected;
}

void CaptureSends() noexcept {
    arming.capturing = true;
    Engage();
}

std::vector<CapturedSend> CapturedSends() {
    const long first =
        records.captureCount > kCaptureCapacity ? records.captureCount - kCaptureCapacity : 0;
    std::vector<CapturedSend> sends;
    // After 70 sends this runs from 6 to 69, reading slots 6 to 63 and then 0 to 5.
    for (long i = first; i < records.captureCount; ++i) {
        const Capture& capture = records.captures[i % kCaptureCapacity];
        sends.push_back(CapturedSend{capture.family,
                                     capture.address,
                                     capture.port,
                                     {capture.bytes, capture.bytes + capture.length}});
    }
    return sends;
}

void Reset() noexcept {
    arming = Arming{};
    // The list and its index are reset together; a stale index would lie beyond the emptied list
    // and break the test for its end.
    records.injected.clear();
    records.nextInjected = 0;
    records.counters = Counters{};
    sendsCounted = 0;
    // The ring slots keep their old contents, which a zero count puts out of reach.
    records.journalLength = 0;
    records.captureCount = 0;
    // Recomputed from the cleared arming, so system calls go straight to the platform again.
    Engage();
}

} // namespace sockets::seam
