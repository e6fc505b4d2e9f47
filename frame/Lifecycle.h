#pragma once

#include "lattice/Channel.h"
#include "lattice/Engine.h"
#include "lattice/Support.h"

namespace frame {

// The start-up banner every new channel shows on the NoticeSink: a single blank, "Plug-in " with
// the channel's name, and the notice text with the module's build date ("Oct 18 2012" form).
void ShowBanner(Engine& engine, const Orb_Channel& channel, const char* notice,
                const char* buildDate);

// The body of DoDependencyInit: the four run-time files every module depends on, in order.
void DeclareRuntimeDependencies(Orb_Channel& channel, Orb_List* list);

} // namespace frame
