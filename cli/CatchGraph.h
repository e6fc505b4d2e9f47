#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/SendGraph.h"
#include "lattice/Channel.h"
#include "lattice/DataChannels.h"

// A Catcher with its inputs and its three outputs, as `catch` and `demo` evaluate it: built once
// through the host stand-in, then evaluated any number of times without allocating.
namespace cli {

struct CatchSettings {
    std::string bind = "127.0.0.1"; // dotted IPv4
    std::uint16_t port = 5000;
    std::string pattern; // empty: every address
    std::int32_t index = 0;
};

class CatchGraph {
public:
    // Null, with the reason in `error`, when the module does not load, a channel cannot be made
    // or linked, or the first evaluation could not bind (the module's own diagnostic).
    static std::unique_ptr<CatchGraph> Build(const std::string& pluginDir,
                                             const CatchSettings& settings, std::string& error);

    // Evaluates the Catcher once; true when its value or its last match changed.
    bool Evaluate();
    float Value() const { return value; }
    // The last matching message, as the Buffer output holds it (null and 0 before the first).
    const void* MessageData() const;
    std::int32_t MessageSize() const;
    void SetIndex(std::int32_t index);

private:
    CatchGraph() = default;

    ChannelSet set;
    Urk_FloatChannel* catcher = nullptr;
    Urk_FloatChannel* index = nullptr;
    Urk_BufferChannel* message = nullptr;
    Urk_TextChannel* address = nullptr;
    std::uint32_t matchStamp = 0;
    float value = 0.0f;
};

} // namespace cli
