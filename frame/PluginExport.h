#pragma once

#include "lattice/Channel.h"
#include "lattice/ChannelType.h"

// Marks the entry points and the channel class, which a module exports whole (constructors,
// destructor, assignment, virtual table). ELF modules are built with hidden visibility and this
// mark makes those visible; a Windows DLL exports them, and code that links a module's file
// imports them from it.
#if defined(_WIN32)
#if defined(LATTICE_BUILDING_MODULE)
#define PLUGIN_EXPORT __declspec(dllexport)
#else
#define PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// The two entry points the host finds by their plain names. Each module defines both, in a file
// of its own.
extern "C" {
// The module's type record, filled anew on every call; always the same address.
PLUGIN_EXPORT ChannelType* GetType();
// A new channel of the module's class in the host's run-time allocator, or null when no memory
// could be had. The host owns it and destroys it with delete.
PLUGIN_EXPORT Orb_Channel* InitDLL();
}

namespace frame {

// The body of InitDLL. Channel classes allocate through the host's allocator, whose `new` gives
// null (and constructs nothing) when it is exhausted; nothing a constructor throws gets out.
template <class Channel> Orb_Channel* CreateChannel() noexcept {
    try {
        return new Channel();
    } catch (...) {
        return nullptr;
    }
}

} // namespace frame
