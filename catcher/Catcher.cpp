#include "catcher/Catcher.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "catcher/AddressPattern.h"
#include "frame/Conversions.h"
#include "frame/Lifecycle.h"
#include "frame/SlotDeclaration.h"
#include "frame/Text.h"
#include "lattice/DataChannels.h"

using namespace winsock;

namespace {

constexpr const char* kDefaultAddress = "127.0.0.1";
constexpr const char* kBannerNotice = "Catcher OSC receiver, built ";

enum Slot : int {
    kLocalIPSlot = 0,
    kLocalPortSlot = 1,
    kPatternSlot = 2,
    kArgumentIndexSlot = 3,
    kMessageSlot = 4,
    kAddressSlot = 5,
    kTypeTagSlot = 6,
};

const frame::SlotSpec kSlots[] = {
    {"Text", ChannelTypeIds::Text, kLocalIPSlot, "IN local IP address", 1},
    {"Value", ChannelTypeIds::Value, kLocalPortSlot, "IN local port", 1},
    {"Text", ChannelTypeIds::Text, kPatternSlot, "IN OSC address pattern", 1},
    {"Value", ChannelTypeIds::Value, kArgumentIndexSlot, "IN argument index", 1},
    {"Buffer", ChannelTypeIds::Buffer, kMessageSlot, "OUT last matching message", 1},
    {"Text", ChannelTypeIds::Text, kAddressSlot, "OUT address of the last matching message", 1},
    {"Text", ChannelTypeIds::Text, kTypeTagSlot, "OUT type tags of the last matching message", 1},
};

// The receive buffer asked for first, halved until the system takes it; it grants what it can.
constexpr int kWidestReceiveBuffer = 8 * 1024 * 1024;
constexpr int kNarrowestReceiveBuffer = 64 * 1024;
constexpr auto kRetryInterval = std::chrono::seconds(1);
// The longest part of an address a notice quotes.
constexpr int kQuotedAddress = 200;

// Children are reached through the slot's declared type: the host links nothing else there.
Urk_FloatChannel& AsValue(Orb_Channel* child) {
    return *static_cast<Urk_FloatChannel*>(child);
}

Urk_TextChannel& AsText(Orb_Channel* child) {
    return *static_cast<Urk_TextChannel*>(child);
}

// The low 16 bits of a converted child value, as the sender takes its port.
std::uint16_t Low16(float value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(frame::TruncateToInt32(value)));
}

// A double as the nearest float; beyond the float range an infinity of its sign, which the
// conversion itself does not promise.
float NarrowToFloat(double value) {
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

std::uint64_t Hash(std::string_view text, char tag) {
    std::uint64_t hash = 14695981039346656037u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return (hash ^ static_cast<unsigned char>(tag)) * 1099511628211u;
}

} // namespace

Catcher::Catcher() {
    SetChannelName("Catcher");
    frame::ShowBanner(*engine, *this, kBannerNotice, __DATE__);
    frame::DeclareSlots(*this, kSlots);
    frame::CopyWholeText(localIP, kDefaultAddress);
    localAddress = inet_addr(localIP);
    const int started = WSAStartup(MAKEWORD(2, 2), &wsaData);
    socketLibraryReady = started == 0;
    if (!socketLibraryReady)
        engine->DiagnosticSink("Catcher: WSAStartup failed, nothing will be received: ", started);
}

Catcher::Catcher(const Catcher& other) : Urk_FloatChannel(other) {
    CopySettingsFrom(other);
    TakeOwnResources();
}

Catcher& Catcher::operator=(const Catcher& other) {
    if (this == &other)
        return *this;
    Urk_FloatChannel::operator=(other);
    ReleaseSocketAndLibrary();
    CopySettingsFrom(other);
    TakeOwnResources();
    return *this;
}

Catcher::~Catcher() {
    ReleaseSocketAndLibrary();
}

// A copy takes what its source was told (its target, the address text's stamp) but nothing it
// received: the last match lies in the source's buffers.
void Catcher::CopySettingsFrom(const Catcher& other) noexcept {
    std::memcpy(localIP, other.localIP, sizeof localIP);
    localAddress = other.localAddress;
    localPort = other.localPort;
    localIPStamp = other.localIPStamp;
    wsaData = other.wsaData;
    socketLibraryReady = other.socketLibraryReady;
    argumentIndex = other.argumentIndex;
}

// A copy never holds its source's socket or start-up. It binds a socket of its own at its first
// evaluation and, when its source is ready, makes a start-up of its own, silently: when that
// fails the copy receives nothing.
void Catcher::TakeOwnResources() noexcept {
    boundSocket = INVALID_SOCKET;
    failureReported = false;
    lastMatch = decoder::Message();
    receiving = 0;
    lastReceiveError = 0;
    std::memset(noticed, 0, sizeof noticed);
    nextNoticed = 0;
    if (socketLibraryReady && WSAStartup(MAKEWORD(2, 2), &wsaData) != 0)
        socketLibraryReady = false;
}

void Catcher::ReleaseSocketAndLibrary() noexcept {
    if (boundSocket != INVALID_SOCKET) {
        closesocket(boundSocket);
        boundSocket = INVALID_SOCKET;
    }
    if (socketLibraryReady) {
        WSACleanup();
        socketLibraryReady = false;
    }
}

bool Catcher::SaveChannel(OrbFileSaver& saver) {
    return Orb_Channel::SaveChannel(saver);
}

bool Catcher::LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup* group) {
    return Orb_Channel::LoadChannel(loader, group);
}

void Catcher::DoDependencyInit(Orb_List* list) {
    frame::DeclareRuntimeDependencies(*this, list);
}

float Catcher::GetFloat() {
    try {
        Evaluate();
    } catch (...) {
        // Only a child or a sink can raise. The inputs are all read before the first datagram is
        // taken, so a failing input loses nothing; the value holds.
        try {
            engine->DiagnosticSink("Catcher: evaluation cancelled: a child channel failed");
        } catch (...) {
        }
    }
    return floatValue;
}

void Catcher::Evaluate() {
    newMatch = false;
    malformed = 0;
    TakeLocalIP();
    TakeLocalPort();
    TakePattern();
    TakeArgumentIndex();
    if (!socketLibraryReady)
        return;

    const std::uint32_t target = localAddress;
    const bool bound = boundSocket != INVALID_SOCKET;
    if (!bound || target != boundAddress || localPort != boundPort) {
        // A target whose set-up failed is tried again once a second, silently; a new target at
        // once, and its failure is reported.
        const bool sameFailure =
            failureReported && target == failedAddress && localPort == failedPort;
        if (!sameFailure)
            SetUpSocket(target, true);
        else if (std::chrono::steady_clock::now() - lastAttempt >= kRetryInterval)
            SetUpSocket(target, false);
    }
    if (boundSocket == INVALID_SOCKET)
        return;

    Drain();
    if (malformed > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Catcher: %d malformed datagram%s ignored", malformed,
                      malformed == 1 ? "" : "s");
        engine->DiagnosticSink(text);
    }
    if (newMatch) {
        TakeValue();
        WriteOutputs();
    }
}

void Catcher::TakeLocalIP() {
    Orb_Channel* addressChild = GetChild(kLocalIPSlot);
    if (addressChild == nullptr || addressChild->GetTimeStamp() == localIPStamp)
        return;
    const char* text = AsText(addressChild).GetText();
    if (text == nullptr)
        return;
    localIPStamp = addressChild->GetTimeStamp();
    // A text longer than any dotted IPv4 address is refused whole, once per stamp; the old
    // target stays.
    if (strnlen(text, sizeof localIP) == sizeof localIP) {
        engine->DiagnosticSink("Catcher: local IP address longer than 15 characters, target kept");
        return;
    }
    frame::CopyWholeText(localIP, text);
    localAddress = inet_addr(localIP);
}

void Catcher::TakeLocalPort() {
    Orb_Channel* portChild = GetChild(kLocalPortSlot);
    localPort = portChild != nullptr ? Low16(AsValue(portChild).GetFloat()) : kDefaultPort;
}

void Catcher::TakePattern() {
    pattern = {};
    Orb_Channel* patternChild = GetChild(kPatternSlot);
    if (patternChild == nullptr)
        return;
    if (const char* text = AsText(patternChild).GetText())
        pattern = text;
}

void Catcher::TakeArgumentIndex() {
    Orb_Channel* indexChild = GetChild(kArgumentIndexSlot);
    argumentIndex =
        indexChild != nullptr ? frame::SaturateToInt32(AsValue(indexChild).GetFloat()) : 0;
}

// Closes the socket there is and binds a new one to the target: non-blocking, with as large a
// receive buffer as the system grants. On failure no socket is left, the failure is the one to
// retry, and `report` says whether to show it.
void Catcher::SetUpSocket(std::uint32_t target, bool report) {
    if (boundSocket != INVALID_SOCKET) {
        closesocket(boundSocket);
        boundSocket = INVALID_SOCKET;
    }
    lastAttempt = std::chrono::steady_clock::now();
    failedAddress = target;
    failedPort = localPort;
    failureReported = true;

    char where[32];
    std::snprintf(where, sizeof where, "%s:%u", localIP, static_cast<unsigned>(localPort));
    // inet_addr gives INADDR_NONE for a text that is no address, and for 255.255.255.255, which
    // no socket binds to either.
    if (target == INADDR_NONE) {
        if (report)
            engine->DiagnosticSink("Catcher: local IP address is no dotted IPv4 address: ",
                                   localIP);
        return;
    }
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        if (report)
            engine->DiagnosticSink("Catcher: socket creation failed: ", -WSAGetLastError());
        return;
    }
    std::uint32_t nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        // A blocking socket would stall the frame: no socket rather than that one.
        if (report)
            engine->DiagnosticSink("Catcher: cannot make the socket non-blocking: ",
                                   -WSAGetLastError());
        closesocket(s);
        return;
    }
    const int granted = WidenReceiveBuffer(s);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = target;
    local.sin_port = htons(localPort);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        if (report) {
            char text[64];
            std::snprintf(text, sizeof text, "Catcher: bind to %s failed: ", where);
            engine->DiagnosticSink(text, -WSAGetLastError());
        }
        closesocket(s);
        return;
    }
    boundSocket = s;
    boundAddress = target;
    boundPort = localPort;
    failureReported = false;
    lastReceiveError = 0;
    engine->NoticeSink("Catcher: listening on ", where);
    engine->NoticeSink("Catcher: receive buffer bytes: ", granted);
}

// The receive buffer's size granted, or 0 when the system does not say.
int Catcher::WidenReceiveBuffer(SOCKET s) {
    for (int size = kWidestReceiveBuffer; size >= kNarrowestReceiveBuffer; size /= 2)
        if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
                       sizeof size) == 0)
            break;
    int granted = 0;
    int length = sizeof granted;
    if (getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length) != 0)
        return 0;
    return granted;
}

// Takes the datagrams waiting, at most kDrainLimit of them, so that a flood cannot stall the
// frame; the rest wait for the next evaluation.
void Catcher::Drain() {
    for (int taken = 0; taken < kDrainLimit; ++taken) {
        const int length = recvfrom(boundSocket, reinterpret_cast<char*>(datagrams[receiving]),
                                    static_cast<int>(kDatagramCapacity), 0, nullptr, nullptr);
        if (length >= 0) {
            lastReceiveError = 0;
            TakeDatagram(static_cast<std::size_t>(length));
            continue;
        }
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK)
            return;
        if (error == WSAEMSGSIZE) {
            ++malformed;
            continue;
        }
        // Anything else ends this evaluation's drain; the same error again is not repeated.
        if (error != lastReceiveError)
            engine->DiagnosticSink("Catcher: recvfrom failed: ", -error);
        lastReceiveError = error;
        return;
    }
}

// Checks a datagram whole before reading any of it, then looks at every message in it in order.
// When one matches, the datagram's buffer is kept for it and the next datagram goes into the
// other one.
void Catcher::TakeDatagram(std::size_t length) {
    bool matched = false;
    const char* reason = decoder::Decode(
        datagrams[receiving], length,
        [&](const decoder::Message& message, const decoder::MessageContext&) {
            if (pattern.empty() || catcher::MatchAddress(pattern, message.Address())) {
                lastMatch = message;
                matched = true;
            }
        });
    if (reason != nullptr) {
        ++malformed;
        return;
    }
    if (matched) {
        newMatch = true;
        receiving ^= 1;
    }
}

void Catcher::TakeValue() {
    decoder::Argument argument{};
    if (argumentIndex < 0 ||
        !lastMatch.ArgumentAt(static_cast<std::size_t>(argumentIndex), argument)) {
        NoticeNoValue('\0');
        return;
    }
    switch (argument.tag) {
    case 'f':
        floatValue = argument.float32;
        break;
    case 'i':
        floatValue = static_cast<float>(argument.int32);
        break;
    case 'h':
        floatValue = static_cast<float>(argument.int64);
        break;
    case 'd':
        floatValue = NarrowToFloat(argument.float64);
        break;
    case 'T':
        floatValue = 1.0f;
        break;
    case 'F':
        floatValue = 0.0f;
        break;
    default:
        NoticeNoValue(argument.tag);
        break;
    }
}

// The output children get the last match; the host's channels copy what they are given, so the
// views into the datagram buffer are lent only for the calls.
void Catcher::WriteOutputs() {
    if (Orb_Channel* messageChild = GetChild(kMessageSlot))
        static_cast<Urk_BufferChannel*>(messageChild)
            ->SetBufferData(lastMatch.Data(), static_cast<std::int32_t>(lastMatch.Size()));
    // Within a checked message the address ends in a NUL, and the type tags, which follow their
    // comma, too.
    if (Orb_Channel* addressChild = GetChild(kAddressSlot))
        AsText(addressChild).SetText(lastMatch.Address().data());
    if (Orb_Channel* typeTagChild = GetChild(kTypeTagSlot))
        AsText(typeTagChild).SetText(lastMatch.TypeTags().data() - 1);
}

// Says once per address and type (tag '\0': no argument at the index) that the value is kept.
// The memory of what was said is fixed: beyond kNoticeMemory pairs the oldest are forgotten and
// may be said again.
void Catcher::NoticeNoValue(char tag) {
    const std::string_view address = lastMatch.Address();
    const std::uint64_t hash = Hash(address, tag);
    for (const Noticed& entry : noticed)
        if (entry.used && entry.hash == hash)
            return;
    noticed[nextNoticed] = Noticed{hash, true};
    nextNoticed = (nextNoticed + 1) % kNoticeMemory;

    const int quoted = address.size() < static_cast<std::size_t>(kQuotedAddress)
                           ? static_cast<int>(address.size())
                           : kQuotedAddress;
    char text[kQuotedAddress + 96];
    if (tag == '\0')
        std::snprintf(text, sizeof text, "Catcher: value kept, %.*s has no argument %d", quoted,
                      address.data(), static_cast<int>(argumentIndex));
    else
        std::snprintf(text, sizeof text, "Catcher: value kept, argument %d of %.*s is of type %c",
                      static_cast<int>(argumentIndex), quoted, address.data(), tag);
    engine->NoticeSink(text);
}
