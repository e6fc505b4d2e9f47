/*
 * Exports GetType and InitDLL with C linkage, so a loader can find them by their unmangled names.
 */
#include "frame/PluginExport.h"
#include "frame/TypeRecord.h"
#include "lattice/ChannelType.h"
#include "quipu/Quipu.h"

namespace {
ChannelType typeRecord;
} // namespace

extern "C" {

ChannelType* GetType() {
    return frame::FillTypeRecord(typeRecord, "Quipu", QuipuTypeId);
}

Orb_Channel* InitDLL() {
    return frame::CreateChannel<Quipu>();
}
}
