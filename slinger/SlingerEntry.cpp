/*
 * Offers two C-linkage entry points: one fills and returns the shared type record, the other
 * creates a Slinger.
 */
#include "frame/PluginExport.h"
#include "frame/TypeRecord.h"
#include "lattice/ChannelType.h"
#include "slinger/Slinger.h"

namespace {
ChannelType typeRecord;
} // namespace

extern "C" {

ChannelType* GetType() {
    return frame::FillTypeRecord(typeRecord, "Slinger", SlingerTypeId);
}

Orb_Channel* InitDLL() {
    return frame::CreateChannel<Slinger>();
}
}
