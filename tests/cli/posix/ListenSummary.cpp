/*
 * Builds the summary text expected where the kernel's drops are counted: zero.
 */
#include "ProgramRun.h"

#include <string>

namespace cli_test {

std::string ReceivedNoneDropped(unsigned count) {
    return "received " + std::to_string(count) + " datagrams" + ", 0 dropped by the kernel";
}

} // namespace cli_test
