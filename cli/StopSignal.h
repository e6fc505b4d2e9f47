#pragma once

// Ctrl-C (SIGINT) and SIGTERM end a long send or listen cleanly: the handler only raises a flag
// that the loops look at, and interrupts their waits.
namespace cli {

// Installs the handler for both signals, without restarting interrupted waits.
void InstallStopHandler();
bool StopRequested();

} // namespace cli
