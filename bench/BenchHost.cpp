/*
 * Gives a benchmark its own engine, modules and channels. Create loads a module the first time its
 * type is asked for and reuses it afterwards; the other makers build plain data channels through
 * Adopt. Both routes record the channel in one list, which the destructor works through before it
 * drops the modules.
 */
#include "BenchHost.h"

#include "AllocationWindow.h"

namespace bench {

BenchHost::BenchHost() {
    engine.SetEcho(nullptr);
    Engine::SetCurrent(&engine);
}

BenchHost::~BenchHost() {
    // The channels go before modules.clear(), since their destructors can be code in the shared
    // objects it unloads.
    for (auto it = channels.rbegin(); it != channels.rend(); ++it)
        delete *it;
    channels.clear();
    modules.clear();
    Engine::SetCurrent(nullptr);
}

Urk_FloatChannel* BenchHost::Create(const std::string& typeName, std::string& error) {
    auto found = modules.find(typeName);
    if (found == modules.end()) {
        auto module =
            lattice::Module::Open(std::string(LATTICE_PLUGIN_DIR) + "/" + typeName + ".so", error);
        if (!module)
            return nullptr;
        found = modules.emplace(typeName, std::move(module)).first;
    }
    Orb_Channel* channel = found->second->CreateChannel();
    if (channel == nullptr) {
        error = "InitDLL of " + typeName + " gave no channel";
        return nullptr;
    }
    // Recorded before the type check, so a channel of the wrong type is still deleted with the
    // host.
    channels.push_back(channel);
    auto* valueChannel = dynamic_cast<Urk_FloatChannel*>(channel);
    if (valueChannel == nullptr)
        error = typeName + " is not a Value channel";
    return valueChannel;
}

// With a null text, SetText is not called on the new channel.
Urk_TextChannel& BenchHost::Text(const char* name, const char* text) {
    auto& channel = Adopt(new Urk_TextChannel(), name);
    if (text != nullptr)
        channel.SetText(text);
    return channel;
}

Urk_FloatChannel& BenchHost::Value(const char* name, float value) {
    auto& channel = Adopt(new Urk_FloatChannel(), name);
    channel.SetFloat(value);
    return channel;
}

Urk_VectorChannel& BenchHost::Vector(const char* name, float x, float y, float z) {
    auto& channel = Adopt(new Urk_VectorChannel(), name);
    channel.SetVector(Orb_Vector{{x, y, z}});
    return channel;
}

Urk_BufferChannel& BenchHost::Buffer(const char* name) {
    return Adopt(new Urk_BufferChannel(), name);
}

bool BenchHost::CounterSeesHostAllocations() {
    // Made before the first reading, so that creating the channel does not itself raise the count.
    Urk_TextChannel& text = Text("allocation counter check", nullptr);
    const long before = AllocationCount();
    // Too long for a string's in-place storage: the Text channel puts it on the heap.
    text.SetText("a text long enough that the host library has to allocate storage for it");
    return AllocationCount() > before;
}

} // namespace bench
