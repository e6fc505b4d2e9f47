#pragma once

#include <cstddef>
#include <string>

// What the program needs from its platform beyond sockets (one file per platform folder).
namespace cli::platform {

// Makes standard output and error write lines as they are ("\n" alone, also on Windows, whose
// C runtime would otherwise write "\r\n"), so what the program prints is the same everywhere.
void UseBinaryStandardStreams();
// The program's own file, or empty when it cannot be read.
std::string OwnFile();
// How a module file's name ends: ".so", ".dll".
extern const char* const kModuleSuffix;
// The characters that end a folder's name in a path: "/", and on Windows "\\" too.
extern const char* const kFolderSeparators;
// The system's text for a socket error code, as the sender reports it: in `room` (of `size`
// bytes, cut to fit) or in the system's own storage. Allocates nothing, so a send loop can say it
// on every failure.
const char* SocketErrorText(int code, char* room, std::size_t size);

} // namespace cli::platform
