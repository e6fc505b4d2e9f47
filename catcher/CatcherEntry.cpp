/*
 * Gives a host two C-linkage entry points: one returns the type's record, one creates a Catcher.
 */
#include "catcher/Catcher.h"
#include "frame/PluginExport.h"
#include "frame/TypeRecord.h"
#include "lattice/ChannelType.h"

namespace {
ChannelType typeRecord;
} // namespace

extern "C" {

ChannelType* GetType() {
    return frame::FillTypeRecord(typeRecord, "Catcher", CatcherTypeId);
}

Orb_Channel* InitDLL() {
    return frame::CreateChannel<Catcher>();
}
}
