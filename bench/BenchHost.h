#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lattice/Channel.h"
#include "lattice/DataChannels.h"
#include "lattice/Engine.h"
#include "lattice/ModuleLoader.h"

namespace bench {

// The host as one benchmark sees it: an engine of its own, made current and printing nothing; the
// modules loaded from their built files; and channels it owns and destroys, in reverse order of
// creation, before it unloads the modules.
class BenchHost {
public:
    BenchHost();
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    // A new channel of a module's Value-based type, loaded from the plug-in directory; null, with
    // `error` saying why, when the module is missing or gives no such channel.
    Urk_FloatChannel* Create(const std::string& typeName, std::string& error);

    Urk_TextChannel& Text(const char* name, const char* text);
    Urk_FloatChannel& Value(const char* name, float value);
    Urk_VectorChannel& Vector(const char* name, float x, float y, float z);
    Urk_BufferChannel& Buffer(const char* name);

    // Whether an allocation made inside the host library reaches the allocation counter. Without
    // it every allocs_per_eval would read 0 whatever the evaluations do.
    bool CounterSeesHostAllocations();

private:
    template <class Channel> Channel& Adopt(Channel* channel, const char* name) {
        channels.push_back(channel);
        channel->SetChannelName(name);
        return *channel;
    }

    Engine engine;
    std::map<std::string, std::unique_ptr<lattice::Module>> modules;
    std::vector<Orb_Channel*> channels;
};

} // namespace bench
