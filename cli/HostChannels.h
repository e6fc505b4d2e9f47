#pragma once

#include <string>

#include "cli/SendGraph.h"
#include "lattice/Channel.h"
#include "lattice/DataChannels.h"
#include "lattice/ModuleLoader.h"

// Making the channels of the program's graphs: host channels with a name and a first content, and
// channels of a module's type, each owned by a ChannelSet. Each gives null when no channel could
// be made.
namespace cli {

template <class T> T* MakeHostChannel(ChannelSet& set, const std::string& name) {
    T* channel = new T;
    if (!set.Adopt(channel))
        return nullptr;
    channel->SetChannelName(name.c_str());
    return channel;
}

inline Urk_FloatChannel* MakeValue(ChannelSet& set, const std::string& name, float value) {
    auto* channel = MakeHostChannel<Urk_FloatChannel>(set, name);
    if (channel != nullptr)
        channel->SetFloat(value);
    return channel;
}

inline Urk_TextChannel* MakeText(ChannelSet& set, const std::string& name,
                                 const std::string& text) {
    auto* channel = MakeHostChannel<Urk_TextChannel>(set, name);
    if (channel != nullptr)
        channel->SetText(text.c_str());
    return channel;
}

inline Urk_VectorChannel* MakeVector(ChannelSet& set, const std::string& name,
                                     const float (&v)[3]) {
    auto* channel = MakeHostChannel<Urk_VectorChannel>(set, name);
    if (channel != nullptr)
        channel->SetVector(Orb_Vector{{v[0], v[1], v[2]}});
    return channel;
}

// A new channel of a module's type; it is a Value channel (the module's base type).
inline Urk_FloatChannel* MakeModuleChannel(ChannelSet& set, const lattice::Module& module) {
    Orb_Channel* channel = module.CreateChannel();
    if (!set.Adopt(channel))
        return nullptr;
    return dynamic_cast<Urk_FloatChannel*>(channel);
}

} // namespace cli
