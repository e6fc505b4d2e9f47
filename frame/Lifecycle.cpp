/*
 * Writes a channel's start-up banner to the engine's notice sink and registers a module's run-time
 * files through the channel.
 */
#include "frame/Lifecycle.h"

namespace frame {

void ShowBanner(Engine& engine, const Orb_Channel& channel, const char* notice,
                const char* buildDate) {
    engine.NoticeSink(" ");
    // Prefix and name go as separate arguments, so no joined text is built here.
    engine.NoticeSink("Plug-in ", channel.GetChannelName());
    engine.NoticeSink(notice, buildDate);
}

void DeclareRuntimeDependencies(Orb_Channel& channel, Orb_List* list) {
    channel.AddDLLDepend("MSVCR80.DLL", list);
    channel.AddDLLDepend("MSVCP80.DLL", list);
    channel.AddDLLDepend("MSVCM80.DLL", list);
    channel.AddDLLDepend("Microsoft.VC80.CRT.manifest", list);
}

} // namespace frame
