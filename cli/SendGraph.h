#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/ArgumentForms.h"
#include "lattice/Channel.h"
#include "lattice/DataChannels.h"
#include "lattice/ModuleLoader.h"

// The channel graphs that `send`, `send-raw`, `catch` and `demo` evaluate, built once through the
// host stand-in and then evaluated any number of times without allocating.
namespace cli {

// What one evaluation of a graph gave.
struct Outcome {
    bool message = false;       // whether an encoder ran: size and tags mean something
    bool encoded = true;        // false when the encoder could begin no message
    float size = 0.0f;          // the encoder's value: message size, or -1
    float sent = 0.0f;          // the sender's value: bytes sent, or minus the error code
    std::int32_t expected = 0;  // the bytes that should have gone out
    const char* tags = nullptr; // the message's type tags; valid until the next evaluation
    bool Succeeded() const { return encoded && sent == static_cast<float>(expected); }
};

class Graph {
public:
    virtual ~Graph();
    virtual Outcome Evaluate() = 0;
};

// Owns channels made by the host or by a module; destroys them, newest first, before the modules
// that made them.
class ChannelSet {
public:
    ChannelSet() = default;
    ChannelSet(const ChannelSet&) = delete;
    ChannelSet& operator=(const ChannelSet&) = delete;
    ~ChannelSet();

    // Takes a channel made with new (null when the host's allocator was exhausted: false).
    bool Adopt(Orb_Channel* channel);

    std::unique_ptr<lattice::Module> quipu;
    std::unique_ptr<lattice::Module> slinger;
    std::unique_ptr<lattice::Module> catcher;

private:
    std::vector<Orb_Channel*> channels;
};

// Text address pattern, one argument child per argument, Quipu, one Buffer, Slinger in encode
// mode 4 with its address and port children: one OSC message out per evaluation.
class OscGraph : public Graph {
public:
    // Null, with the reason in `error`, when a module does not load or a channel cannot be made
    // or linked.
    static std::unique_ptr<OscGraph> Build(const std::string& pluginDir, const std::string& address,
                                           const std::vector<OscArgument>& arguments,
                                           const Target& target, std::string& error);

    Outcome Evaluate() override;

    // The message the last evaluation encoded, as the Buffer channel holds it.
    const void* MessageData() const;
    std::int32_t MessageSize() const;

private:
    OscGraph() = default;

    ChannelSet set;
    Urk_FloatChannel* encoder = nullptr;
    Urk_FloatChannel* sender = nullptr;
    Urk_BufferChannel* buffer = nullptr;
    Urk_TextChannel* typeTags = nullptr;
};

// The payload of a raw datagram, by the sender's encode mode.
struct RawPayload {
    int mode = 0; // 0 text, 1 value, 2 vector, 3 matrix, 4 bytes through a Buffer
    std::string text;
    float value = 0.0f;
    float vector[3] = {0.0f, 0.0f, 0.0f};
    float matrix[16] = {};
    std::vector<unsigned char> bytes;

    // The datagram's length in bytes.
    std::int32_t Length() const;
};

// The longest payloads the sender carries.
constexpr std::size_t kMaxRawText = 1517;
constexpr std::size_t kMaxRawBytes = 1518;

// Slinger alone, in the payload's encode mode, with the payload's source child.
class RawGraph : public Graph {
public:
    static std::unique_ptr<RawGraph> Build(const std::string& pluginDir, const RawPayload& payload,
                                           const Target& target, std::string& error);

    Outcome Evaluate() override;

private:
    RawGraph() = default;

    ChannelSet set;
    Urk_FloatChannel* sender = nullptr;
    std::int32_t expected = 0;
};

} // namespace cli
