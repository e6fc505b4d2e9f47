// A shared library that looks like a module but lacks InitDLL.
#include "lattice/ChannelType.h"

extern "C" __attribute__((visibility("default"))) ChannelType* GetType() {
    static ChannelType record;
    return &record;
}
