#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SinkRecorder.h"
#include "lattice/Channel.h"
#include "lattice/DataChannels.h"
#include "lattice/Engine.h"
#include "lattice/ModuleLoader.h"

namespace testing_support {

// The built module file of a channel type, e.g. ModulePath("Quipu").
std::string ModulePath(const std::string& typeName);

// A fake host graph for one test: its own engine (made current, nothing echoed, every message
// recorded), the real modules loaded from their built files, and channels it owns and destroys in
// reverse order of creation before it unloads the modules.
class HostGraph {
public:
    HostGraph();
    ~HostGraph();
    HostGraph(const HostGraph&) = delete;
    HostGraph& operator=(const HostGraph&) = delete;

    Engine engine;
    SinkRecorder sink;

    // Loads a module once per graph; throws std::runtime_error with the loader's error.
    lattice::Module& Load(const std::string& typeName);
    // A new channel of a module's type, owned by the graph; throws when InitDLL gives null.
    Orb_Channel& Create(const std::string& typeName);
    template <class Channel> Channel& CreateAs(const std::string& typeName) {
        return dynamic_cast<Channel&>(Create(typeName));
    }

    // Host channels, owned by the graph. A null text leaves the Text channel without one.
    Urk_TextChannel& Text(const char* name, const char* text);
    Urk_FloatChannel& Value(const char* name, float value);
    Urk_VectorChannel& Vector(const char* name, float x, float y, float z);
    Urk_MatrixChannel& Matrix(const char* name);
    Urk_BufferChannel& Buffer(const char* name);
    // Takes ownership of any channel made with new.
    template <class Channel> Channel& Adopt(Channel* channel) {
        channels.push_back(channel);
        return *channel;
    }

    // Destroys one channel the graph owns now (it is forgotten by the graph).
    void Destroy(Orb_Channel& channel);

private:
    std::map<std::string, std::unique_ptr<lattice::Module>> modules;
    std::vector<Orb_Channel*> channels;
};

} // namespace testing_support
