#include "slinger/Slinger.h"

#include <cerrno>
#include <cstring>

#include "frame/Conversions.h"
#include "frame/Lifecycle.h"
#include "frame/SlotDeclaration.h"
#include "frame/Text.h"
#include "lattice/DataChannels.h"

using namespace winsock;

namespace {

// Sender channels constructed (not copied) since the module was loaded.
std::int32_t instanceCounter = 0;

constexpr const char* kDefaultAddress = "127.0.0.1";
constexpr const char* kBannerNotice = "Slinger UDP datagram sender, built ";

const frame::SlotSpec kSlots[] = {
    {"Text", ChannelTypeIds::Text, 0, "IN remote IP address", 1},
    {"Value", ChannelTypeIds::Value, 1, "IN remote port", 1},
    {"Value", ChannelTypeIds::Value, 2, "IN interpretation encodeMode (value)", 1},
    {"Text", ChannelTypeIds::Text, 3, "IN data (text)", 1},
    {"Value", ChannelTypeIds::Value, 4, "IN data (value)", 1},
    {"Value Vector", ChannelTypeIds::ValueVector, 5, "IN data (vector)", 1},
    {"Matrix", ChannelTypeIds::Matrix, 6, "IN  data (matrix)", 1},
    {"Buffer", ChannelTypeIds::Buffer, 7, "IN buffer", 1},
};

static_assert(sizeof(Orb_Vector) == 3 * sizeof(float), "a vector is three packed floats");
static_assert(sizeof(Orb_Matrix) == 16 * sizeof(float), "a matrix is sixteen packed floats");

// Children are reached through the slot's declared type: the host links nothing else there.
Urk_FloatChannel& AsValue(Orb_Channel* child) {
    return *static_cast<Urk_FloatChannel*>(child);
}

// The low 16 bits of a converted child value: a port (unsigned) or an encode mode (signed).
std::uint16_t Low16(float value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(frame::TruncateToInt32(value)));
}

} // namespace

Slinger::Slinger() {
    SetChannelName("Slinger");
    instanceNumber = ++instanceCounter;
    frame::ShowBanner(*engine, *this, kBannerNotice, __DATE__);
    engine->DiagnosticSink("instance= ", instanceNumber);
    frame::DeclareSlots(*this, kSlots);

    socketLibraryReady = true;
    lastResult = 0;
    frame::CopyWholeText(remoteIP, kDefaultAddress);
    startupResult = WSAStartup(MAKEWORD(2, 2), &wsaData);
    if (startupResult != 0) {
        lastResult = -WSAGetLastError();
        engine->DiagnosticSink("Slinger -> ", instanceNumber);
        engine->DiagnosticSink("Slinger: WSAstartup failed: ", lastResult);
        socketLibraryReady = false;
        lastResult = startupResult;
    }
}

Slinger::Slinger(const Slinger& other) : Urk_FloatChannel(other) {
    CopyFieldsFrom(other);
    TakeOwnResources();
}

Slinger& Slinger::operator=(const Slinger& other) {
    if (this == &other)
        return *this;
    Urk_FloatChannel::operator=(other);
    ReleaseSocketAndLibrary();
    CopyFieldsFrom(other);
    TakeOwnResources();
    return *this;
}

Slinger::~Slinger() {
    try {
        engine->DiagnosticSink("Slinger: destructor call ...");
    } catch (...) {
        // The socket and the start-up are given back whatever the sink did.
    }
    ReleaseSocketAndLibrary();
}

void Slinger::CopyFieldsFrom(const Slinger& other) noexcept {
    remoteIPStamp = other.remoteIPStamp;
    startupResult = other.startupResult;
    targetSock = other.targetSock;
    std::memcpy(payload, other.payload, sizeof payload);
    payloadUsed = other.payloadUsed;
    wsaData = other.wsaData;
    udpSocket = other.udpSocket;
    remotePort = other.remotePort;
    previousPort = other.previousPort;
    std::memcpy(remoteIP, other.remoteIP, sizeof remoteIP);
    socketLibraryReady = other.socketLibraryReady;
    lastResult = other.lastResult;
    instanceNumber = other.instanceNumber;
    encodeMode = other.encodeMode;
    valueCopy = other.valueCopy;
    std::memcpy(textCopy, other.textCopy, sizeof textCopy);
    std::memcpy(vectorCopy, other.vectorCopy, sizeof vectorCopy);
    std::memcpy(matrixCopy, other.matrixCopy, sizeof matrixCopy);
    targetChanged = other.targetChanged;
}

// A copy never holds its source's socket or start-up, which stay the source's to give back. It
// opens a socket of its own at its first evaluation (no set-up made yet counts as a change of
// target) and, when its source is ready, makes a start-up of its own, silently: when that fails
// the copy is not ready and its value is the start-up's code.
void Slinger::TakeOwnResources() noexcept {
    udpSocket = INVALID_SOCKET;
    targetSock = sockaddr_in{};
    if (!socketLibraryReady)
        return;
    startupResult = WSAStartup(MAKEWORD(2, 2), &wsaData);
    if (startupResult != 0) {
        socketLibraryReady = false;
        lastResult = startupResult;
    }
}

void Slinger::ReleaseSocketAndLibrary() noexcept {
    if (udpSocket != INVALID_SOCKET) {
        closesocket(udpSocket);
        udpSocket = INVALID_SOCKET;
    }
    if (socketLibraryReady) {
        WSACleanup();
        socketLibraryReady = false;
    }
}

bool Slinger::SaveChannel(OrbFileSaver& saver) {
    return Orb_Channel::SaveChannel(saver);
}

bool Slinger::LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup* group) {
    return Orb_Channel::LoadChannel(loader, group);
}

void Slinger::DoDependencyInit(Orb_List* list) {
    frame::DeclareRuntimeDependencies(*this, list);
}

float Slinger::GetFloat() {
    try {
        // The send is made in this frame, the one the host called: after a system call every
        // return to a frame made before it is mispredicted, so each frame between the host and
        // sendto would add to what an evaluation costs on top of the send.
        const int length = PrepareSend();
        if (length >= 0) {
            const int sent =
                sendto(udpSocket, payload, length, 0,
                       reinterpret_cast<const sockaddr*>(&targetSock), sizeof targetSock);
            if (sent >= 0)
                lastResult = sent;
            else
                ReportFailedSend(sent, length);
        }
    } catch (...) {
        // Only a child or a sink can raise; the evaluation ends with nothing (more) sent. A
        // change of target it had seen but not yet set up for is set up at the next one.
        if (targetChanged)
            MarkSetUpPending();
        if (socketLibraryReady)
            lastResult = -ECANCELED;
        try {
            engine->DiagnosticSink("Slinger: evaluation cancelled: a child channel failed");
        } catch (...) {
        }
    }
    floatValue = static_cast<float>(lastResult);
    return floatValue;
}

// Everything of an evaluation before the send: the target, a socket set-up when it changed, and
// the payload. The length of the payload to send, or -1 when nothing is to be sent.
int Slinger::PrepareSend() {
    // A channel that has made no set-up yet (a new one, or a copy), or whose last set-up got no
    // socket, sets up for its target now.
    const bool firstSetUp = !SetUpMade();
    targetChanged = firstSetUp;
    TakeRemoteIP();
    TakeRemotePort(firstSetUp);
    const bool haveSocket = !targetChanged || SetUpSocket();
    if (!haveSocket || !socketLibraryReady) {
        ClearPayloadFrom(0);
        return -1;
    }
    int length;
    try {
        length = BuildPayload();
    } catch (...) {
        // A child or a sink raised before anything of the new payload was written.
        ClearPayloadFrom(0);
        throw;
    }
    ClearPayloadFrom(length < 0 ? 0 : length);
    return length;
}

// Every evaluation clears the payload before it builds a new one at its start. Only the bytes the
// last payload used can be other than 0, and those the new one overwrites need no clear, so
// clearing the rest of them once the new payload is written leaves the field exactly as that
// does.
void Slinger::ClearPayloadFrom(int length) noexcept {
    if (payloadUsed > length)
        std::memset(payload + length, 0, static_cast<std::size_t>(payloadUsed - length));
    payloadUsed = static_cast<std::uint16_t>(length);
}

void Slinger::TakeRemoteIP() {
    Orb_Channel* addressChild = GetChild(0);
    if (addressChild != nullptr && addressChild->GetTimeStamp() != remoteIPStamp)
        TakeNewRemoteIP(*addressChild);
}

void Slinger::TakeNewRemoteIP(Orb_Channel& addressChild) {
    const char* text = static_cast<Urk_TextChannel&>(addressChild).GetText();
    if (text == nullptr)
        return;
    remoteIPStamp = addressChild.GetTimeStamp();
    // A text longer than any dotted IPv4 address is refused whole, once per stamp; the old
    // target stays.
    if (strnlen(text, sizeof remoteIP) == sizeof remoteIP) {
        engine->DiagnosticSink("Slinger: remote IP address longer than 15 characters, target kept");
        return;
    }
    frame::CopyWholeText(remoteIP, text);
    targetChanged = true;
    engine->NoticeSink("Slinger: remote IP:   ", remoteIP);
}

void Slinger::TakeRemotePort(bool firstSetUp) {
    Orb_Channel* portChild = GetChild(1);
    if (portChild != nullptr) {
        previousPort = remotePort;
        remotePort = Low16(AsValue(portChild).GetFloat());
        if (remotePort != previousPort || firstSetUp) {
            targetChanged = true;
            engine->NoticeSink("Slinger: remote Port: ", static_cast<std::int32_t>(remotePort));
        }
        return;
    }
    remotePort = kDefaultPort;
    // Without a port child the target falls back to the default port at once, also when the
    // socket was set up for another one.
    if (targetChanged || targetSock.sin_port != htons(kDefaultPort)) {
        targetChanged = true;
        engine->NoticeSink("Slinger: default remote Port: ",
                           static_cast<std::int32_t>(kDefaultPort));
    }
}

// False when no socket could be had: the failure is the value (of a ready channel), nothing is
// sent, and the set-up stays pending, so that the channel recovers by itself at a later
// evaluation once sockets can be had.
bool Slinger::SetUpSocket() {
    if (udpSocket != INVALID_SOCKET)
        closesocket(udpSocket);
    targetSock = sockaddr_in{};
    targetSock.sin_addr.s_addr = inet_addr(remoteIP);
    targetSock.sin_port = htons(remotePort);
    udpSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (udpSocket == INVALID_SOCKET) {
        // The family stays unset: the set-up is still to be made.
        const std::int32_t failure = -WSAGetLastError();
        if (socketLibraryReady)
            lastResult = failure;
        engine->DiagnosticSink("Slinger: socket creation failed: ", failure);
        return false;
    }
    targetSock.sin_family = AF_INET;
    const int broadcast = 1;
    if (setsockopt(udpSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&broadcast),
                   sizeof broadcast) != 0)
        engine->DiagnosticSink("set SO_BROADCAST failed");
    else
        engine->DiagnosticSink("set SO_BROADCAST OK");
    engine->DiagnosticSink("Slinger: socketsetup OK.");
    targetChanged = false;
    return true;
}

// Writes the payload of the mode to the start of the field and gives its length, or -1 for one
// refused (then nothing is to be sent). Raises only before it writes to the field.
int Slinger::BuildPayload() {
    encodeMode = 0;
    if (Orb_Channel* modeChild = GetChild(2))
        encodeMode = static_cast<std::int16_t>(Low16(AsValue(modeChild).GetFloat()));

    // Only the source of the chosen mode is looked up: a look-up has no effect of its own.
    int length = 0;
    switch (encodeMode) {
    case 0:
        if (Orb_Channel* textChild = GetChild(3)) {
            const char* text = static_cast<Urk_TextChannel*>(textChild)->GetText();
            if (text != nullptr) {
                if (!frame::CopyWholeText(textCopy, text)) {
                    RefuseOversizedPayload(
                        "Slinger: text longer than 1517 characters, nothing sent", -1);
                    return -1;
                }
                length = static_cast<int>(std::strlen(textCopy));
                std::memcpy(payload, textCopy, length);
            }
        }
        break;
    case 1:
        if (Orb_Channel* valueChild = GetChild(4)) {
            valueCopy = AsValue(valueChild).GetFloat();
            std::memcpy(payload, &valueCopy, sizeof valueCopy);
            length = sizeof valueCopy;
        }
        break;
    case 2:
        if (Orb_Channel* vectorChild = GetChild(5)) {
            const Orb_Vector vector = static_cast<Urk_VectorChannel*>(vectorChild)->GetVector();
            std::memcpy(vectorCopy, vector.v, sizeof vectorCopy);
            std::memcpy(payload, vectorCopy, sizeof vectorCopy);
            length = sizeof vectorCopy;
        }
        break;
    case 3:
        if (Orb_Channel* matrixChild = GetChild(6)) {
            const Orb_Matrix matrix = static_cast<Urk_MatrixChannel*>(matrixChild)->GetMatrix();
            std::memcpy(matrixCopy, matrix.m, sizeof matrixCopy);
            std::memcpy(payload, matrixCopy, sizeof matrixCopy);
            length = sizeof matrixCopy;
        }
        break;
    case 4: {
        Orb_Channel* bufferChild = GetChild(7);
        if (bufferChild == nullptr) {
            engine->DiagnosticSink("Slinger:  Buffer child missing");
            break;
        }
        auto* buffer = static_cast<Urk_BufferChannel*>(bufferChild);
        const std::int32_t size = buffer->GetBufferSize();
        const void* data = buffer->GetBufferData();
        // No data, or a negative length, is an empty buffer.
        if (data == nullptr || size <= 0)
            break;
        if (size > kPayloadSize) {
            RefuseOversizedPayload("Slinger: buffer longer than 1518 bytes, nothing sent: ", size);
            return -1;
        }
        std::memcpy(payload, data, static_cast<std::size_t>(size));
        length = size;
        break;
    }
    default:
        engine->NoticeSink("Slinger: mode out of range", static_cast<std::int32_t>(encodeMode));
        break;
    }
    return length;
}

// A payload that does not fit one datagram of ours is not cut: nothing is sent.
void Slinger::RefuseOversizedPayload(const char* text, std::int32_t size) {
    lastResult = -WSAEMSGSIZE;
    if (size < 0)
        engine->DiagnosticSink(text);
    else
        engine->DiagnosticSink(text, size);
}

void Slinger::ReportFailedSend(int sendResult, int payloadLength) {
    lastResult = -WSAGetLastError();
    engine->DiagnosticSink("Slinger: sendto failed", lastResult);
    engine->DiagnosticSink("RC = ", sendResult);
    engine->DiagnosticSink("socket = ", static_cast<std::int32_t>(udpSocket));
    engine->DiagnosticSink("payloadLenght ", payloadLength);
    engine->DiagnosticSink("sizeof(targetSock) ", static_cast<std::int32_t>(sizeof targetSock));
}
