#pragma once

#include <cstdint>

#include "frame/PluginExport.h"
#include "lattice/Channel.h"
#include "lattice/Guid.h"
#include "lattice/Support.h"
#include "sockets/WinSock.h"

// The channel-type identifier of Slinger channels.
constexpr Guid SlingerTypeId{
    0x790686C7, 0x9046, 0x42B5, {0x91, 0xE9, 0xB6, 0x19, 0x8E, 0x9A, 0x54, 0x8A}};

// The UDP sender: every evaluation sends one datagram to the IPv4 address and port taken from
// its children (by default "127.0.0.1", port 5000), with a payload chosen by the encode-mode
// child. Its value is the number of bytes sent, minus the socket library's error code after a
// failed send, or the start-up's error code when the socket library did not start.
//
// Ownership: the channel owns its socket (at most one at a time) and, while socketLibraryReady,
// one successful start-up of the socket library. Copies and assignment never share either: a copy
// makes a start-up of its own (when its source has one) and opens its own socket at its first
// evaluation, so every socket is closed once and every start-up ended once.
class PLUGIN_EXPORT Slinger : public Urk_FloatChannel {
public:
    static constexpr int kPayloadSize = 1518;
    static constexpr int kAddressSize = 16;
    static constexpr std::uint16_t kDefaultPort = 5000;

    Slinger();
    Slinger(const Slinger& other);
    Slinger& operator=(const Slinger& other);
    ~Slinger() override;

    bool SaveChannel(OrbFileSaver& saver) override;
    bool LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup* group) override;
    void DoDependencyInit(Orb_List* list) override;
    // Sends one datagram; see the class comment for the value.
    float GetFloat() override;

    // The number of this instance within the loaded module (a copy carries its source's).
    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    void CopyFieldsFrom(const Slinger& other) noexcept;
    void TakeOwnResources() noexcept;
    void ReleaseSocketAndLibrary() noexcept;
    // Whether the socket is set up for the target; see targetSock.
    bool SetUpMade() const noexcept { return targetSock.sin_family == winsock::AF_INET; }
    void MarkSetUpPending() noexcept { targetSock.sin_family = 0; }
    int PrepareSend();
    void TakeRemoteIP();
    void TakeRemotePort(bool firstSetUp);
    void ClearPayloadFrom(int length) noexcept;
    int BuildPayload();
    // The rare paths, kept apart from the code every evaluation runs: that code runs with cold
    // caches after the last evaluation's system call, and the fewer lines it spans the better.
    [[gnu::cold]] void TakeNewRemoteIP(Orb_Channel& addressChild);
    [[gnu::cold]] bool SetUpSocket();
    [[gnu::cold]] void RefuseOversizedPayload(const char* text, std::int32_t size);
    [[gnu::cold]] void ReportFailedSend(int sendResult, int payloadLength);

    std::uint32_t remoteIPStamp = 0;
    std::int32_t startupResult = 0;
    // The target the socket is set up for. Its family is AF_INET only once a set-up got a socket;
    // any other family (a new channel, a copy, a failed socket creation, an evaluation cancelled
    // after it saw a change of target) makes the next evaluation set up again.
    winsock::sockaddr_in targetSock{};
    char payload[kPayloadSize] = {};
    winsock::WSADATA wsaData{};
    winsock::SOCKET udpSocket = winsock::INVALID_SOCKET;
    std::uint16_t remotePort = kDefaultPort;
    std::uint16_t previousPort = kDefaultPort;
    char remoteIP[kAddressSize] = "127.0.0.1";
    bool socketLibraryReady = true;
    std::int32_t lastResult = 0;
    std::int32_t instanceNumber = 0;
    std::int16_t encodeMode = 0;
    float valueCopy = 0.0f;
    char textCopy[kPayloadSize] = {};
    float vectorCopy[3] = {};
    float matrixCopy[16] = {};
    // Raised within one evaluation when the target changed; calls for a socket set-up.
    bool targetChanged = false;
    // How many leading bytes of payload the last evaluation wrote; the rest of it is all 0.
    std::uint16_t payloadUsed = 0;
};
