/*
 * Assembles channels around one engine for a test and takes them down again. Create obtains a
 * channel from a module that Load opens and keeps by type name, while the host channel makers use
 * new; both paths end in Adopt, which records the pointer to delete. The current engine is a
 * single setting that the constructor sets and the destructor clears, so graphs should not
 * overlap.
 */
#include "HostGraph.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

std::string ModulePath(const std::string& typeName) {
    return std::string(LATTICE_PLUGIN_DIR) + "/" + typeName + LATTICE_MODULE_SUFFIX;
}

HostGraph::HostGraph() {
    engine.SetEcho(nullptr);
    engine.SetObserver(&sink);
    Engine::SetCurrent(&engine);
}

HostGraph::~HostGraph() {
    // Channels made by a module run its code when deleted, so they must go before the modules are
    // unloaded, and while the engine is still current.
    for (auto it = channels.rbegin(); it != channels.rend(); ++it)
        delete *it;
    channels.clear();
    modules.clear();
    Engine::SetCurrent(nullptr);
}

lattice::Module& HostGraph::Load(const std::string& typeName) {
    auto found = modules.find(typeName);
    if (found != modules.end())
        return *found->second;
    std::string error;
    // Only a successful open is stored, so a failed type is tried again on the next call.
    auto module = lattice::Module::Open(ModulePath(typeName), error);
    if (!module)
        throw std::runtime_error(error);
    return *modules.emplace(typeName, std::move(module)).first->second;
}

Orb_Channel& HostGraph::Create(const std::string& typeName) {
    Orb_Channel* channel = Load(typeName).CreateChannel();
    if (channel == nullptr)
        throw std::runtime_error("InitDLL of " + typeName + " gave null");
    return Adopt(channel);
}

Urk_TextChannel& HostGraph::Text(const char* name, const char* text) {
    auto& channel = Adopt(new Urk_TextChannel());
    channel.SetChannelName(name);
    if (text != nullptr)
        channel.SetText(text);
    return channel;
}

Urk_FloatChannel& HostGraph::Value(const char* name, float value) {
    auto& channel = Adopt(new Urk_FloatChannel());
    channel.SetChannelName(name);
    channel.SetFloat(value);
    return channel;
}

Urk_VectorChannel& HostGraph::Vector(const char* name, float x, float y, float z) {
    auto& channel = Adopt(new Urk_VectorChannel());
    channel.SetChannelName(name);
    channel.SetVector(Orb_Vector{{x, y, z}});
    return channel;
}

Urk_MatrixChannel& HostGraph::Matrix(const char* name) {
    auto& channel = Adopt(new Urk_MatrixChannel());
    channel.SetChannelName(name);
    return channel;
}

Urk_BufferChannel& HostGraph::Buffer(const char* name) {
    auto& channel = Adopt(new Urk_BufferChannel());
    channel.SetChannelName(name);
    return channel;
}

void HostGraph::Destroy(Orb_Channel& channel) {
    auto it = std::find(channels.begin(), channels.end(), &channel);
    // A channel the graph does not own is left alone. An owned one is forgotten before it is
    // deleted, so the destructor cannot delete it twice.
    if (it == channels.end())
        return;
    channels.erase(it);
    delete &channel;
}

} // namespace testing_support
