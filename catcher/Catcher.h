#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decoder/Datagram.h"
#include "frame/PluginExport.h"
#include "lattice/Channel.h"
#include "lattice/Guid.h"
#include "lattice/Support.h"
#include "sockets/WinSock.h"

// The channel-type identifier of Catcher channels.
constexpr Guid CatcherTypeId{
    0x49AC2463, 0x1508, 0x4FB7, {0x98, 0x01, 0x36, 0xB7, 0x37, 0x0B, 0x37, 0x68}};

// The OSC receiver: a datagram socket bound to the local address and port its children name (by
// default 127.0.0.1, port 5000), drained at every evaluation without blocking. Of the messages
// received (bare or in bundles, nested ones in order) it keeps the last one whose address matches
// its pattern child; its value is that message's argument at the argument index, as a float. The
// value holds while no new match comes, and while the argument is no number.
//
// Ownership: the channel owns its socket (at most one at a time) and, while socketLibraryReady,
// one successful start-up of the socket library. Copies and assignment never share either: a copy
// makes a start-up of its own and binds a socket of its own at its first evaluation.
class PLUGIN_EXPORT Catcher : public Urk_FloatChannel {
public:
    static constexpr int kAddressSize = 16;
    static constexpr std::uint16_t kDefaultPort = 5000;
    // Datagrams taken in one evaluation at most; the rest wait for the next one.
    static constexpr int kDrainLimit = 1024;
    // Room for the largest UDP payload over IPv4 (65507 bytes), so that no datagram is cut.
    static constexpr std::size_t kDatagramCapacity = 65536;

    Catcher();
    Catcher(const Catcher& other);
    Catcher& operator=(const Catcher& other);
    ~Catcher() override;

    bool SaveChannel(OrbFileSaver& saver) override;
    bool LoadChannel(OrbFileLoader& loader, Orb_ChannelGroup* group) override;
    void DoDependencyInit(Orb_List* list) override;
    // Drains the socket and gives the value; see the class comment.
    float GetFloat() override;

private:
    // A pair of an address and a type already reported as giving no value.
    struct Noticed {
        std::uint64_t hash;
        bool used;
    };
    static constexpr int kNoticeMemory = 64;

    void CopySettingsFrom(const Catcher& other) noexcept;
    void TakeOwnResources() noexcept;
    void ReleaseSocketAndLibrary() noexcept;
    void Evaluate();
    void TakeLocalIP();
    void TakeLocalPort();
    void TakePattern();
    void TakeArgumentIndex();
    void SetUpSocket(std::uint32_t target, bool report);
    int WidenReceiveBuffer(winsock::SOCKET s);
    void Drain();
    void TakeDatagram(std::size_t length);
    void TakeValue();
    void WriteOutputs();
    void NoticeNoValue(char tag);

    char localIP[kAddressSize] = "127.0.0.1";
    // localIP as inet_addr reads it: network byte order, INADDR_NONE for no address.
    std::uint32_t localAddress = 0;
    std::uint16_t localPort = kDefaultPort;
    std::uint32_t localIPStamp = 0;
    // What the socket is bound to, while boundSocket is valid.
    std::uint32_t boundAddress = 0;
    std::uint16_t boundPort = 0;
    winsock::SOCKET boundSocket = winsock::INVALID_SOCKET;
    winsock::WSADATA wsaData{};
    bool socketLibraryReady = false;
    // The target of the last failed set-up, already reported; its retries are silent.
    bool failureReported = false;
    std::uint32_t failedAddress = 0;
    std::uint16_t failedPort = 0;
    std::chrono::steady_clock::time_point lastAttempt{};

    // The pattern text for this evaluation (empty: every address), and the argument index.
    std::string_view pattern;
    std::int32_t argumentIndex = 0;

    // Datagrams go into one of two buffers; the one holding the last match is kept, and the
    // next datagram goes into the other, so a match is never copied.
    unsigned char datagrams[2][kDatagramCapacity];
    int receiving = 0;
    decoder::Message lastMatch;
    bool newMatch = false;
    int malformed = 0;
    int lastReceiveError = 0;

    Noticed noticed[kNoticeMemory] = {};
    int nextNoticed = 0;
};
