// The built program against an independent OSC peer, liblo's oscdump (Linux only: Debian ships
// it there).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using cli_test::Child;
using cli_test::Receiver;
using cli_test::RunProgram;

// liblo's oscdump, an independent OSC peer, decodes what `lattice send` sends.
TEST(Interop, OscdumpDecodesTheSameMessage) {
    ASSERT_STRNE(OSCDUMP_PROGRAM, "") << "oscdump not found: install Debian's liblo-tools";
    std::uint16_t port = 0;
    {
        Receiver probe; // a port that was free a moment ago
        port = probe.Port();
    }
    Child oscdump(OSCDUMP_PROGRAM, {"-L", std::to_string(port)});
    const std::vector<std::string> send = {
        "send", "--to",       "127.0.0.1:" + std::to_string(port), "/interop", "1.5", "i:-7",
        "s:hi", "v:0.25,2,-3"};
    // oscdump tells nobody when it is ready: send until it has printed something.
    std::optional<std::string> dumped;
    for (int attempt = 0; attempt < 50 && !dumped; ++attempt) {
        ASSERT_EQ(RunProgram(send).exitCode, 0);
        dumped = oscdump.WaitForOut("\n", 0.1);
    }
    ASSERT_TRUE(dumped) << "oscdump printed nothing";
    std::string first = dumped->substr(0, dumped->find('\n'));
    // "<time tag> ADDRESS TAGS ARG..."
    EXPECT_EQ(first.substr(first.find(' ') + 1),
              "/interop fisfff 1.500000 -7 \"hi\" 0.250000 2.000000 -3.000000");
}

} // namespace
