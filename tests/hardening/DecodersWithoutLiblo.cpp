// The decoders of a build without liblo (the Windows build): oscpack's alone.
#include "OscCodec.h"

namespace hardening {

const std::vector<Decoder>& IndependentDecoders() {
    static const std::vector<Decoder> decoders = {{"oscpack", DecodeWithOscpack}};
    return decoders;
}

} // namespace hardening
