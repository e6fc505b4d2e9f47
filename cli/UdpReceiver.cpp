/*
 * Serves callers that want only a datagram's size, which is copied out whatever the wait's result.
 */
#include "cli/UdpReceiver.h"

namespace cli {

UdpReceiver::Wait UdpReceiver::Receive(void* buffer, std::size_t capacity, std::size_t& size,
                                       int timeoutMs, std::string& error) {
    writers::Arrival arrival;
    Wait wait = Receive(buffer, capacity, arrival, timeoutMs, error);
    size = arrival.size;
    return wait;
}

} // namespace cli
