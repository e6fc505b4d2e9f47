/*
 * Builds the expected summary for WinSock, which gives no drop count to print.
 */
#include "ProgramRun.h"

#include <string>

namespace cli_test {

std::string ReceivedNoneDropped(unsigned count) {
    return "received " + std::to_string(count) + " datagrams" +
           " (this system does not count dropped datagrams)";
}

} // namespace cli_test
