#pragma once

// Ctrl-C (SIGINT) and SIGTERM end a long send or listen cleanly: the handler only raises a flag
// that the loops look at, and interrupts their waits. On Windows, Ctrl-C, Ctrl-Break and closing
// the console raise the flag (the console calls the handler on a thread of its own), and waits
// look at it often enough to end soon after.
namespace cli {

// Installs the handler for both signals, without restarting interrupted waits.
void InstallStopHandler();
bool StopRequested();

} // namespace cli
